#pragma once
// What the engine keeps only to make the next render start sooner.

// Gives it back: the spare full-size buffers, the full-size bundle pictures and the heap's free
// memory. The working bitmap and the small bundle pictures stay.
void release_idle_memory();
