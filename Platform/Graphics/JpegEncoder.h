#pragma once
// JPEG encoding into memory through libjpeg with an error handler of our own: libjpeg's standard
// handler ends the whole program on any error (a side above its limit, memory it cannot get),
// which here is only a failed save.
#include <QString>
#include <cstdint>
#include <vector>

struct JpegEncodeOptions {
    int quality = 90;              // 1 .. 100
    double dpiWidth = 0, dpiHeight = 0; // written into the JFIF header when both are above 0
};

// The largest side libjpeg encodes.
constexpr int kJpegMaxSide = 65500;

// Encodes `w` × `h` pixels of 8-bit RGB (3 bytes a pixel, rows `w` × 3 bytes apart) into `out`.
// False, with libjpeg's message in `error`, when libjpeg refuses.
bool encodeJpeg(const uint8_t* rgb, int w, int h, const JpegEncodeOptions& options, std::vector<uint8_t>& out,
                QString* error);
