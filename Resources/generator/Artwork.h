#pragma once
// The pieces of the artwork generator: each family of pictures adds its jobs to one list, which
// the tool runs on a few threads. A job draws one or a few pictures and writes them.
#include "ArtNoise.h"
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace art {

struct Job {
    QString name;
    std::function<bool(const QString& dir)> run;
};

void addOverlayJobs(std::vector<Job>& jobs);
void addFrameJobs(std::vector<Job>& jobs);

// Writes a picture as JPEG (quality 92) or PNG by the file's extension; false when it fails.
bool savePicture(const QImage& image, const QString& path);

// Evaluates `f` at (u, v) in 0..1 over a grid of w/sub × h/sub and scales the result up
// smoothly to w × h: the broad shapes of textures need no more resolution than that.
QImage renderField(int w, int h, int sub, const std::function<RGBf(float u, float v)>& f);
// Adds monochrome grain of the given amplitude to every pixel.
void addGrain(QImage& image, float amplitude, uint32_t seed);

inline uint8_t toByte(float v) { return uint8_t(std::lround(clamp01(v) * 255.0f)); }

} // namespace art
