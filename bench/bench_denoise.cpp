// Noise reduction of a 1920 × 1080 picture with Gaussian noise (σ = 20, fixed seed): our
// non-local-means at the Adjust panel's middle and highest amounts beside OpenCV's
// fastNlMeansDenoisingColored with its usual settings, timed in the same run. Prints time and
// PSNR against the clean picture for each, and the time ratio last.
#include "PostProcess/Additional/NLMeans.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>
#ifdef LUMIVANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kW = 1920, kH = 1080;

// Detail at several scales: fine stripes, rings, hard-edged blocks and smooth gradients.
std::vector<uint8_t> detailedPicture()
{
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = px.data() + (size_t(y) * kW + x) * 4;
            const double rings = std::sin(std::hypot(x - 600.0, y - 500.0) / 9.0);
            const double stripes = std::sin(x / 3.0) * (y < kH / 3 ? 1.0 : 0.0);
            const bool block = ((x / 120) + (y / 90)) % 2 == 0;
            const double base = 60 + 100.0 * x / kW + (block ? 40 : 0);
            p[0] = 255;
            p[1] = uint8_t(std::clamp(base + 35 * rings + 30 * stripes, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(base * 0.8 + 60.0 * y / kH + 25 * rings, 0.0, 255.0));
            p[3] = uint8_t(std::clamp(220 - base * 0.6 + 30 * stripes, 0.0, 255.0));
        }
    return px;
}

std::vector<uint8_t> withNoise(const std::vector<uint8_t>& clean, double sigma)
{
    std::vector<uint8_t> px = clean;
    std::mt19937 rng(20);
    std::normal_distribution<double> noise(0.0, sigma);
    for (size_t i = 0; i < px.size(); i += 4)
        for (int c = 1; c < 4; ++c) px[i + c] = uint8_t(std::clamp(std::lround(px[i + c] + noise(rng)), 0L, 255L));
    return px;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& clean)
{
    double se = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 1; c < 4; ++c) {
            const double d = double(a[i + c]) - clean[i + c];
            se += d * d;
        }
    const double mse = se / (double(a.size()) / 4 * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// Median of three runs, in seconds.
double timed(const std::function<void()>& run)
{
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

// One noise level: ours at both amounts, OpenCV at `h`; answers our time at the highest amount
// over OpenCV's.
double compare(const std::vector<uint8_t>& clean, double sigma, float h)
{
    const std::vector<uint8_t> noisy = withNoise(clean, sigma);
    std::printf("picture %dx%d, noise sigma %.0f: PSNR %.2f dB\n", kW, kH, sigma, psnr(noisy, clean));
    double ours = 0;
    for (float strength : {0.5f, 1.1f}) {
        std::vector<uint8_t> out = noisy;
        const double t = timed([&] {
            denoise(noisy.data(), kW, kH, kW * 4, out.data(), kW, kH, kW * 4, 1.5f, strength, nullptr, nullptr);
        });
        std::printf("lumivane nlmeans strength %.1f: %.3f s, PSNR %.2f dB\n", strength, t, psnr(out, clean));
        ours = t;
    }
#ifdef LUMIVANE_HAVE_OPENCV
    cv::Mat in(kH, kW, CV_8UC3), out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = noisy.data() + (size_t(y) * kW + x) * 4;
            in.at<cv::Vec3b>(y, x) = cv::Vec3b(p[3], p[2], p[1]);
        }
    const double cvTime = timed([&] { cv::fastNlMeansDenoisingColored(in, out, h, h, 7, 21); });
    std::vector<uint8_t> cvOut = clean;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const cv::Vec3b v = out.at<cv::Vec3b>(y, x);
            uint8_t* p = cvOut.data() + (size_t(y) * kW + x) * 4;
            p[1] = v[2], p[2] = v[1], p[3] = v[0];
        }
    std::printf("opencv fastNlMeansDenoisingColored h %.0f: %.3f s, PSNR %.2f dB\n", h, cvTime, psnr(cvOut, clean));
    return ours / cvTime;
#else
    (void)h;
    std::printf("OpenCV is not installed: no anchor\n");
    return 0;
#endif
}

} // namespace

int main()
{
    const std::vector<uint8_t> clean = detailedPicture();
    // Noise within the reach of the panel's highest amount, then the stronger noise of the goal.
    const double weak = compare(clean, 10, 5);
    std::printf("ratio lumivane (strength 1.1) / opencv at sigma 10: %.2f\n", weak);
    const double strong = compare(clean, 20, 10);
    std::printf("ratio lumivane (strength 1.1) / opencv at sigma 20: %.2f\n", strong);
    return 0;
}
