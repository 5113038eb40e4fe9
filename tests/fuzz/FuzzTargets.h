#pragma once
// What the fuzz targets check for one input, shared by the libFuzzer programs and the ordinary
// tests that replay the inputs once found to break something (corpus/<target>/). Each answers
// what broke, or nothing when every check held.
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes after the first written as a file of the readable type the first byte picks, and read
// as the editor reads pictures: either a picture with a size, or no picture with a problem and a
// reason.
std::string fuzzPictureReader(const uint8_t* data, size_t size);
// Property lists read, written and read again give the same value.
std::string fuzzPropertyList(const uint8_t* data, size_t size);
// The preset list or the history file (by the first byte) damaged: the original bytes are kept,
// loaded values lie in their ranges, and a second load gives what the first one did.
std::string fuzzPresets(const uint8_t* data, size_t size);
