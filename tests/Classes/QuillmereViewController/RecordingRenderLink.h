#pragma once
// A render service stand-in for the window controller's tests: it records what the editor asks
// for, and the tests deliver the results.
#include "PostProcess/PostProcess.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include <vector>

namespace {
ImagePtr solid(int w, int h, uint8_t grey)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, grey);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255;
    return Image::fromPixels(std::move(px), w, h);
}

// Records what the editor asks for; the tests deliver the results.
class RecordingRenderLink : public QuillmereRenderLink {
public:
    struct Request {
        PostProcess* effect = nullptr;
        CustomPresetPtr preset;
        bool isPreview = false;
    };
    void generateImageForPostProcess(PostProcess* effect, bool isPreview, QuillmereViewController*) override
    {
        requests.push_back({effect, nullptr, isPreview});
    }
    void generateImageForPreset(const CustomPresetPtr& preset, bool isPreview, QuillmereViewController*) override
    {
        requests.push_back({nullptr, preset, isPreview});
    }
    void clearClient(QuillmereViewController*) override {}
    void cancelGeneratingImage() override { ++cancels; }
    ImagePtr getFramedImageForPPFrame(PostProcess*, double, const ImagePtr& image) override
    {
        framedInputs.push_back(image);
        return framedResult;
    }
    bool hasMask() override { return false; }
    void setGenerateWithoutMask(bool) override {}

    std::vector<Request> requests;
    std::vector<ImagePtr> framedInputs;
    ImagePtr framedResult;
    int cancels = 0;
};
} // namespace
