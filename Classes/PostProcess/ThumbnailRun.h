#pragma once
// Whether the run on the calling worker renders an effect thumbnail of the strip. Such a run
// copies its picture out of the shared thumbnail buffer itself, on the worker, so that the main
// thread only takes a finished picture.
namespace ThumbnailRun {
void setCurrent(bool isThumbnail);
bool current();
}
