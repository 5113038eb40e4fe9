/*
 * Gives the chain tests effects whose output can be worked out by hand, and a delegate that stores
 * what it is told. StepEffect paints or adds a flat grey and records the settings of its runs,
 * GreyFrame replaces the picture by a grey taken from its width, and Delegate collects finished
 * presets and progress. Tests build steps with step(), hand them to the manager and read pixels
 * back with redAt(). StepEffect guards its records with a mutex, as a run may be on another thread
 * than the test.
 */
#pragma once
// Effects, a frame and a delegate for the thumbnail-queue and preset-chain tests.
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPreset.h"
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ChainTest {

// Pixels are four bytes with alpha first: everything is filled with v, then byte 0 of each pixel
// is made opaque.
inline ImagePtr greyPicture(int w, int h, uint8_t v)
{
    std::vector<uint8_t> px(size_t(w) * h * 4, v);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = 255;
    return Image::fromPixels(std::move(px), w, h);
}

// The + 1 steps over alpha to red. x and y must lie inside the picture.
inline int redAt(const ImagePtr& img, int x, int y)
{
    return img->data()[(size_t(x) + size_t(y) * img->pixelWidth()) * 4 + 1];
}

// Order in which runs began, across all effects.
inline std::atomic<int> g_runSequence{ 0 };

// Paints every pixel with its first parameter as grey (mode "set") or adds it to the picture
// (mode "add"); records what each run saw. Can be held inside its run until released.
class StepEffect : public PostProcess {
public:
    StepEffect(QString name, bool add, bool centre = false)
        : m_name(std::move(name))
        , m_add(add)
        , m_centre(centre)
    {
    }
    QString get_name() override { return m_name; }
    bool isCenterSupported() override { return m_centre; }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Level", 0.0, 1.0, 0.5); }
    PostProcessParameter* param_2() override { return makeParam(m_param_2, "Unused", 0.0, 10.0, 5.0); }
    // Copies the level once, before the pixels are painted, so a whole run uses one value. started
    // is set last: a test that sees it can rely on the records above being there.
    void prepare_for_process(const RenderRun&) override
    {
        m_level = float(param_1()->value());
        std::lock_guard g(seenMutex);
        sequence.push_back(++g_runSequence);
        seenLevels.push_back(param_1()->value());
        seenCentres.push_back(effectCenter());
        seenPreviewMode.push_back(m_preview_mode);
        started = true;
    }
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int) override
    {
        // The cancel check lets a held run end even if hold is never cleared.
        while (hold && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!m_add) return { m_level, m_level, m_level };
        // The factor is 1/255, so a red of 51 reads as 0.2, and a level of 0.2 makes it 0.4. Sums
        // above 1 are passed on unclamped.
        const float v = run.data[(size_t(x) + size_t(y) * run.width) * 4 + 1] * 0.003921569f + m_level;
        return { v, v, v };
    }
    int runs()
    {
        std::lock_guard g(seenMutex);
        return int(sequence.size());
    }

    std::mutex seenMutex;
    std::vector<int> sequence;
    std::vector<double> seenLevels;
    std::vector<QPointF> seenCentres;
    std::vector<bool> seenPreviewMode;
    std::atomic<bool> hold{ false }, started{ false };

private:
    QString m_name;
    bool m_add, m_centre;
    float m_level = 0;
};

// A frame whose own function paints the whole picture grey by its first parameter (× 20) and
// reports progress 0, 50 and 100.
class GreyFrame : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Grey Frame"); }
    bool isFrame() override { return true; }
    bool has_custom_process_function() override { return true; }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Width", 0.0, 10.0, 1.0); }
    ImagePtr custom_process_function() override
    {
        // Progress is reported before the picture is looked at, so it arrives even when there is
        // none.
        for (long p : { 0L, 50L, 100L }) {
            m_precent = p;
            call_progress_callback();
        }
        if (!m_img) return nullptr;
        // A width of 3 gives grey 60; the top of the range, 10, gives 200 and still fits a byte.
        return greyPicture(m_img->pixelWidth(), m_img->pixelHeight(), uint8_t(param_1()->value() * 20));
    }
};

struct PresetFinish {
    // Not owned: the preset may be gone once the callback has returned.
    CustomPreset* preset;
    ImagePtr result, before;
    bool preview;
};

class Delegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPreset(PostProcessesManager*, CustomPreset* preset, const ImagePtr& result,
        const ImagePtr& before, bool isPreview) override
    {
        // Stored before the hook runs, so the hook finds this result in finishes.back() and
        // counted in size().
        finishes.push_back({ preset, result, before, isPreview });
        if (onPresetFinish) onPresetFinish();
    }
    void postProcessesManagerDidChangedProgress(PostProcessesManager*, int64_t percent) override
    {
        progress.push_back(percent);
    }
    PostProcess* currentFrameEffect() override { return frame; }
    double frameParametr() override { return frameValue; }
    UndoManager* undoManager() override { return &undo; }

    std::function<void()> onPresetFinish;
    std::vector<PresetFinish> finishes;
    std::vector<int64_t> progress;
    PostProcess* frame = nullptr;
    double frameValue = 5.0;
    UndoManager undo;
};

// A negative level means the key is left out, and the effect then runs with the value it already
// has.
inline QVariantMap step(const QString& name, double level = -1)
{
    QVariantMap s{ { CustomPresetEffectNameKey, name } };
    if (level >= 0) s.insert(CustomPresetParam1NumberValueKey, level);
    return s;
}

} // namespace ChainTest
