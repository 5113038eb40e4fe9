#pragma once
// One render of one effect. Everything the run reads is fixed here on the main thread when the
// run starts (the picture, its size, the sample step, the mode and copies of the sliders), so the
// worker reads no object that the interface may change while it renders.
#include "Graphics/Image.h"
#include "PostProcess/PostProcessParameter.h"
#include <QMetaType>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The pixels a run reads: bytes A, R, G, B per pixel, premultiplied, rows top first.
struct SourcePixels {
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    int bytesPerRow = 0;

    bool empty() const { return !data || width <= 0 || height <= 0; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    const uint8_t* at(int x, int y) const { return data + size_t(y) * size_t(bytesPerRow) + size_t(x) * 4; }
    // The bytes at (x, y), or nothing outside the pixels.
    const uint8_t* find(int x, int y) const { return empty() || !contains(x, y) ? nullptr : at(x, y); }
    // Pixels of a packed picture of this layout.
    static SourcePixels of(const uint8_t* data, int width, int height)
    {
        return {data, width, height, width * 4};
    }
};

enum class RunMode { FullSize, Preview, Thumbnail };

struct RenderRun : SourcePixels {
    // The picture the run was made from; it also keeps the pixels of a run of its own alive.
    ImagePtr picture;
    RunMode mode = RunMode::FullSize;
    // Sample step in both directions: 1 at full size.
    int step = 1;
    // Size of the preview or thumbnail output; 0 at full size.
    int outWidth = 0, outHeight = 0;
    // The preview or thumbnail output: the render service's buffer for its runs, else the run's own.
    uint8_t* outBuffer = nullptr;
    std::shared_ptr<uint8_t> ownOutput;
    // The run reads and writes the render service's working bitmap: a full-size result becomes it.
    bool onWorkingBitmap = false;
    bool silent = true;
    // Set by the render service; the end-of-run message carries it back.
    uint64_t tag = 0;
    // The sliders and the effect centre as they stood when the run started.
    std::optional<PostProcessParameter> slider1, slider2;
    std::vector<PostProcessParameter> sliderList;
    QPointF center{0.5, 0.5};

    bool isPreview() const { return mode != RunMode::FullSize; }
    const PostProcessParameter* param_1() const { return slider1 ? &*slider1 : nullptr; }
    const PostProcessParameter* param_2() const { return slider2 ? &*slider2 : nullptr; }
    std::vector<const PostProcessParameter*> params() const
    {
        std::vector<const PostProcessParameter*> out;
        for (const PostProcessParameter& p : sliderList) out.push_back(&p);
        return out;
    }
    // The centre in pixels, truncated toward zero.
    QPointF newEffectCenter() const { return QPointF(int(center.x() * width), int(center.y() * height)); }
    // A scale for size-dependent radii.
    float edgesScale() const { return float(width) / 1600.0f; }
};

// What a run hands back in its "EndProcess".
struct RunResult {
    uint64_t tag = 0;
    // Nothing could be rendered (no picture, no memory).
    bool failed = false;
    // The effect's own or Core Image function rendered, not the per-pixel passes.
    bool ownFunction = false;
    // The result; for an own function that made none, nothing.
    ImagePtr image;
};
Q_DECLARE_METATYPE(RunResult)
