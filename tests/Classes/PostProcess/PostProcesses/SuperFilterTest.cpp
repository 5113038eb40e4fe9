/*
 * Exercises an effect with twenty sliders through rendered flat pictures, through the slider codes
 * of its panel and through cancellation. renderWith puts the sliders back to their defaults before
 * applying a case, which lets one effect object serve many cases. Multipliers, the level table and
 * the masks are filled during a render, so the tests that inspect them render first and discard
 * the picture. The last two tests raise a cancel signal, once by notification and once by a worker
 * thread's flag, and check that no denoised copy is left behind.
 */
#include "Foundation/NotificationCenter.h"
#include "Additional/NotificationNames.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "EffectRender.h"
#include <gtest/gtest.h>
#include <array>
#include <map>
#include <thread>

namespace {

using Rgb = std::array<int, 3>;

// Pixels are four bytes with the opaque alpha first, then red, green and blue. In a flat picture a
// blur gives back the same colour, so even the neighbourhood steps have results that can be
// computed by hand. Components must lie in 0..255, since the cast would wrap others.
ImagePtr flatPicture(Rgb c, int w = 4, int h = 3)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < w * h; ++i) data.insert(data.end(), {255, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return Image::fromPixels(std::move(data), w, h);
}

// Keys of the map are parameter indices and must be below 20, as they index the list unchecked.
// The reset has to come first, or values from the previous call would leak into this one. The
// pixel read, (1, 1), lies inside the 4 × 3 picture.
Rgb renderWith(PP_SuperFilter& f, const std::map<int, double>& values, Rgb in)
{
    for (PostProcessParameter* p : f.params()) p->setValue(p->default_value());
    for (const auto& [i, v] : values) f.params()[size_t(i)]->setValue(v);
    const ImagePtr out = EffectRender::render(f, flatPicture(in));
    return EffectRender::pixelAt(out, 1, 1);
}

using F = PP_SuperFilter;

} // namespace

TEST(SuperFilter, Parameters)
{
    F f;
    EXPECT_EQ(f.get_name(), "Super Filter");
    EXPECT_EQ(f.get_categorie(), "Super");
    const auto p = f.params();
    ASSERT_EQ(p.size(), 20u);
    // The list holds pointers, so equality means the same parameter objects come back. Values set
    // through one call would otherwise be lost to the next.
    EXPECT_EQ(p, f.params()) << "made once";
    struct Expect {
        int i;
        const char* name;
        double min, max, def;
    };
    // Indices 14 and 16 are both named "Amount", so a parameter has to be identified by its index,
    // not by its name.
    for (const Expect& e : {Expect{0, "R", 0, 2, 1}, Expect{6, "Color Temperature", 4.0, 9.6, 6.8},
                            Expect{10, "Highlight Tonal Width", 15, 255, 200}, Expect{14, "Amount", 1, 7, 1},
                            Expect{16, "Amount", 0, 1.1, 0}, Expect{19, "Histogram Gamma", 0.05, 0.95, 0.5}}) {
        EXPECT_EQ(p[size_t(e.i)]->name(), e.name);
        EXPECT_DOUBLE_EQ(p[size_t(e.i)]->min_value(), e.min);
        EXPECT_DOUBLE_EQ(p[size_t(e.i)]->max_value(), e.max);
        EXPECT_DOUBLE_EQ(p[size_t(e.i)]->default_value(), e.def);
    }
    EXPECT_EQ(f.param_1()->name(), "Gamma");
    EXPECT_DOUBLE_EQ(f.param_2()->max_value(), 2.0);
}

TEST(SuperFilter, PanelCodesDefaultsAndTheSharpenNoiseExclusion)
{
    // Most of the listed codes are the index plus one, but 17, 18 and 19 map to 18, 16 and 17.
    // Codes outside the panel, here 0 and 21, answer −1, which must not be used as an index.
    const std::map<int, int> codes = {{1, 0}, {11, 10}, {12, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 15},
                                      {17, 18}, {18, 16}, {19, 17}, {20, 19}, {0, -1}, {21, -1}};
    for (const auto& [code, index] : codes) EXPECT_EQ(F::parameterIndexForActiveSlider(code), index) << code;

    F f;
    EXPECT_FALSE(f.paramsNotDefault());
    f.setValueForActiveSlider(19, 3.0); // noise-reduction radius is not tested
    f.setValueForActiveSlider(20, 0.3); // nor the levels gamma
    EXPECT_FALSE(f.paramsNotDefault());
    // The returned list holds the panel codes of the sliders this call has reset, so a panel can
    // redraw them.
    EXPECT_EQ(f.setValueForActiveSlider(18, 0.5), std::vector<int>{}); // no sharpening to undo yet
    EXPECT_TRUE(f.paramsNotDefault());
    // Code 15 is the sharpen amount and 18 the noise amount. Raising one puts the other back to
    // its default, and the reset shows up in the list because noise stood at 0.5.
    EXPECT_EQ(f.setValueForActiveSlider(15, 3.0), std::vector<int>{18});
    EXPECT_DOUBLE_EQ(f.params()[F::kNoiseAmount]->value(), 0.0);
    // The other direction resets both sharpening sliders, codes 15 and 16, and the sharpen amount
    // returns to 1.0, its default.
    EXPECT_EQ(f.setValueForActiveSlider(18, 0.7), (std::vector<int>{15, 16}));
    EXPECT_DOUBLE_EQ(f.params()[F::kSharpenAmount]->value(), 1.0);
    EXPECT_DOUBLE_EQ(f.params()[F::kNoiseAmount]->value(), 0.7);
}

// Expected bytes worked out by hand (the driver truncates value × 255).
TEST(SuperFilter, EachAdjustmentOnAFlatPicture)
{
    struct Case {
        const char* label;
        // Only the sliders that differ from their defaults are listed.
        std::map<int, double> values;
        Rgb in, out;
    };
    // Some cases traced: exposure 1 gives 101 × 1.5 = 151.5, cut to 151. Contrast 1.5 gives
    // (100/255 − 0.5) × 1.5 + 0.5 = 0.338, which is byte 86. Green gamma 2 takes the square root
    // of 100/255, which is byte 159. Full shadows do the same to 16/255 and reach 63.
    const std::vector<Case> cases = {
        {"defaults keep the bytes", {}, {100, 150, 200}, {100, 150, 200}},
        {"brightness 1 on mid-grey", {{F::kBrightness, 1.0}}, {128, 128, 128}, {255, 255, 255}},
        {"brightness 0 on mid-grey", {{F::kBrightness, 0.0}}, {128, 128, 128}, {0, 0, 0}},
        {"brightness 1 at a quarter", {{F::kBrightness, 1.0}}, {64, 64, 64}, {159, 159, 159}},
        {"exposure 1 lightens by half", {{F::kExposure, 1.0}}, {101, 101, 101}, {151, 151, 151}},
        {"exposure 0 darkens to half", {{F::kExposure, 0.0}}, {101, 101, 101}, {50, 50, 50}},
        {"contrast 1.5", {{F::kContrast, 1.5}}, {100, 100, 100}, {86, 86, 86}},
        {"red gamma 0 and 2", {{F::kRed, 0.0}, {F::kGreen, 2.0}}, {100, 100, 100}, {0, 159, 100}},
        {"temperature 7.0", {{F::kColorTemperature, 7.0}}, {100, 150, 200}, {102, 159, 200}},
        {"temperature 7.4 changes too", {{F::kColorTemperature, 7.4}}, {100, 100, 100}, {111, 112, 100}},
        {"hue half-turn", {{F::kHue, 0.5}}, {255, 0, 0}, {0, 255, 255}},
        {"saturation 0", {{F::kSaturation, 0.0}}, {100, 150, 200}, {143, 143, 143}},
        {"shadows lift a dark area to its root", {{F::kShadowAmount, 1.0}}, {16, 16, 16}, {63, 63, 63}},
        {"highlights pull a bright area down", {{F::kHighlightAmount, 1.0}}, {230, 230, 230}, {195, 195, 195}},
        {"sharpen on a flat area", {{F::kSharpenAmount, 7.0}}, {100, 100, 100}, {102, 102, 102}},
        {"levels gamma 0.25", {{F::kHistogramGamma, 0.25}}, {128, 128, 128}, {64, 64, 64}},
        {"noise radius alone changes nothing", {{F::kNoiseRadius, 4.0}}, {100, 150, 200}, {100, 150, 200}},
    };
    // One effect runs the whole table, so a table or mask left over from an earlier case would
    // show up as a wrong byte.
    F f;
    for (const Case& c : cases) EXPECT_EQ(renderWith(f, c.values, c.in), c.out) << c.label;
}

TEST(SuperFilter, PreparedTables)
{
    F f;
    EXPECT_EQ(F::gammaTable(255, 0), 255);
    EXPECT_EQ(F::gammaTable(100, 0), 0);
    EXPECT_EQ(F::gammaTable(100, 256), 100);

    struct Temp {
        double k;
        std::array<float, 3> mult;
    };
    // At the default 6.8 the multipliers are all 1. Below it red stays at 1 while green and blue
    // rise; above it blue stays at 1 while red and green rise. 4.0 and 4.1 share one set of
    // multipliers.
    for (const Temp& t : {Temp{6.8, {1, 1, 1}}, Temp{4.0, {1, 1.5069f, 2.7910f}}, Temp{4.1, {1, 1.5069f, 2.7910f}},
                          Temp{7.5, {1.1334f, 1.1339f, 1}}, Temp{9.6, {1.5072f, 1.3678f, 1}}}) {
        // The render is what recomputes the multipliers; its colour plays no part.
        renderWith(f, {{F::kColorTemperature, t.k}}, {1, 2, 3});
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.rgbMultipliers()[size_t(c)], t.mult[size_t(c)], 1e-4) << t.k;
    }

    renderWith(f, {}, {1, 2, 3});
    // The table is static and refilled in place, so this pointer also shows the values of the
    // later render with other bounds.
    const uint8_t* ramp = F::transformTable();
    EXPECT_EQ(ramp[127], 127);
    EXPECT_EQ(ramp[128], 129);
    EXPECT_EQ(ramp[254], 255);
    EXPECT_EQ(ramp[255], 255);
    // Bounds that cross, low 200 above high 100, give a hard step at the high bound: 99 maps to 0
    // and 100 to 255.
    renderWith(f, {{F::kHistogramLowBound, 200}, {F::kHistogramHighBound, 100}}, {1, 2, 3});
    EXPECT_EQ(ramp[99], 0);
    EXPECT_EQ(ramp[100], 255);
    EXPECT_EQ(ramp[199], 255);

    EXPECT_EQ(F::shadowBlurRadius(960), 28);
    EXPECT_EQ(F::shadowBlurRadius(4000), 117);
    EXPECT_EQ(F::highlightBlurRadius(4000), 117);
    // At the ratio of 28 per 960 a size of 10 would give 0.29, but the radius does not fall below
    // 1.
    EXPECT_EQ(F::shadowBlurRadius(10), 1);
}

TEST(SuperFilter, MasksAreKeptUntilThePictureChanges)
{
    F f;
    renderWith(f, {}, {50, 60, 70});
    ASSERT_NE(f.shadowMask(), nullptr);
    ASSERT_NE(f.highlightMask(), nullptr);
    ASSERT_NE(f.highpassMask(), nullptr);
    // The shadow mask stores inverted luminance, here 197, so dark areas weigh most. Blurring a
    // flat picture leaves that value alone.
    EXPECT_EQ(f.shadowMask()[0], 255 - 58); // the luminance of (50, 60, 70) is 58
    f.clearCashes();
    EXPECT_EQ(f.shadowMask(), nullptr);
    EXPECT_EQ(f.highpassMask(), nullptr);
}

TEST(SuperFilter, CancelHandshakeLeavesNoDenoisedCopy)
{
    F f;
    // The centre is shared by the whole process, and the effect follows it without being called
    // directly. The finishing notification is needed to lower the flag again.
    auto& center = NotificationCenter::defaultCenter();
    center.postNotification(Notification{kProcessingAreCanceled, nullptr, {}, {}});
    EXPECT_TRUE(f.isCanceled());
    // With noise reduction on and no copy the step answers black.
    EXPECT_EQ(renderWith(f, {{F::kNoiseAmount, 0.5}}, {100, 150, 200}), (Rgb{0, 0, 0}));
    center.postNotification(Notification{kProcessingCancelingAreFinished, nullptr, {}, {}});
    EXPECT_FALSE(f.isCanceled());
    EXPECT_EQ(renderWith(f, {{F::kNoiseAmount, 0.5}}, {100, 150, 200}), (Rgb{100, 150, 200}));
    EXPECT_EQ(f.denoisedCopy(), nullptr) << "freed when the render ends";
}

TEST(SuperFilter, ACancelledThreadStopsTheDenoiser)
{
    F f;
    f.params()[F::kNoiseAmount]->setValue(1.0);
    const ImagePtr picture = flatPicture({90, 90, 90}, 64, 64);
    // Capturing starts before the thread does and is read only after it has finished, so its
    // output is complete.
    testing::internal::CaptureStdout();
    auto state = WorkerThread::start([&] {
        // The flag belongs to the current worker, so it has to be set from inside the thread. The
        // callback then answers false, which tells the denoiser to stop. The lambda borrows f and
        // picture by reference; the wait below keeps both alive until the thread is done.
        WorkerThread::current()->cancelled = true;
        EXPECT_FALSE(f.progress_callback(0.5f));
        EffectRender::render(f, picture);
    });
    while (!state->finished) std::this_thread::yield();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("cancelled\n"), std::string::npos);
    EXPECT_EQ(f.denoisedCopy(), nullptr);
}
