#pragma once
// The JPEG files the reading benchmarks open: gradients with noise, as a camera's picture
// compresses (noise keeps the entropy decoding busy as in a photograph, where a smooth picture
// would leave it nothing to do).
#include <OpenImageIO/imageio.h>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace TestJpeg {

// Writes a w × h picture to `path` row by row, so that making it never holds the picture, with
// noise of ± `noise` on every sample; nothing when it cannot be written.
inline QString write(const QString& path, int w, int h, uint32_t seed, int noise)
{
    OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Compression", "jpeg:90");
    auto out = OIIO::ImageOutput::create(path.toStdString());
    if (!out || !out->open(path.toStdString(), spec)) return QString();
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = int(seed >> 24) * 2 * noise / 256 - noise;
            row[size_t(x) * 3] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
            row[size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / h + n, 0, 255));
            row[size_t(x) * 3 + 2] = uint8_t(std::clamp(((x + y) / 40) % 256 + n, 0, 255));
        }
        out->write_scanline(y, 0, OIIO::TypeDesc::UINT8, row.data());
    }
    return out->close() ? path : QString();
}

} // namespace TestJpeg
