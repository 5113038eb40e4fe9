// Draws the bundle artwork (textures, overlays, brushes, papers and frame pieces) into the folder
// given as the only argument. Every picture is a function of fixed seeds, so the bytes are the
// same on every run.
#include "Artwork.h"
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <atomic>
#include <cstdio>
#include <thread>

namespace art {

// Picks the format from the path's ending, case included: ".jpg" is written as JPEG and any other
// path as PNG. A failed write prints the writer's reason to stderr and returns false.
bool savePicture(const QImage& image, const QString& path)
{
    QImageWriter writer(path);
    if (path.endsWith(".jpg")) {
        writer.setFormat("jpg");
        writer.setQuality(92);
        writer.setOptimizedWrite(true);
        // JPEG stores no alpha, so the picture goes in as opaque RGB32.
        QImage rgbImage = image.convertToFormat(QImage::Format_RGB32);
        if (writer.write(rgbImage)) return true;
    } else {
        writer.setFormat("png");
        // PNG is lossless, so this level trades only file size against time.
        writer.setCompression(1);
        if (writer.write(image)) return true;
    }
    std::fprintf(stderr, "artwork: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

// Evaluates `f` on a grid `sub` times coarser per axis and scales the result up smoothly, so `f`
// runs about sub² times less often. `sub` must not be 0.
QImage renderField(int w, int h, int sub, const std::function<RGBf(float u, float v)>& f)
{
    // Integer division could leave one sample or none: w = 5 with sub = 4 gives 1, which is raised
    // to 2.
    int lw = std::max(2, w / sub), lh = std::max(2, h / sub);
    QImage low(lw, lh, QImage::Format_RGB32);
    for (int y = 0; y < lh; ++y) {
        auto* line = reinterpret_cast<QRgb*>(low.scanLine(y));
        // Samples sit at cell centres: with lh = 4, v takes 0.125, 0.375, 0.625 and 0.875.
        float v = (y + 0.5f) / lh;
        for (int x = 0; x < lw; ++x) {
            RGBf c = f((x + 0.5f) / lw, v);
            line[x] = qRgb(toByte(c.r), toByte(c.g), toByte(c.b));
        }
    }
    if (lw == w && lh == h) return low;
    return low.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

// Adds one offset to red, green and blue alike and keeps alpha. The lines are accessed as QRgb, so
// the image must have 32-bit pixels.
void addGrain(QImage& image, float amplitude, uint32_t seed)
{
    // Truncation makes an amplitude below 1/255 a no-op; 0.02 gives 5.
    int amp = int(amplitude * 255.0f);
    if (amp <= 0) return;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // With amp = 5 the remainder is 0 to 10, so n runs from -5 to 5. The cast to int comes
            // before the subtraction, which would otherwise wrap.
            int n = int(hash3(x, y, seed) % uint32_t(2 * amp + 1)) - amp;
            QRgb p = line[x];
            line[x] = qRgba(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                            std::clamp(qBlue(p) + n, 0, 255), qAlpha(p));
        }
    }
}

} // namespace art

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [NAME_PREFIX]\n", argv[0]);
        return 2;
    }
    QString dir = QString::fromLocal8Bit(argv[1]);
    // Optional prefix that keeps just the jobs whose names start with it; when empty, the whole
    // list stays.
    QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "artwork: cannot make %s\n", argv[1]);
        return 1;
    }
    std::vector<art::Job> jobs;
    art::addOverlayJobs(jobs);
    art::addFrameJobs(jobs);
    if (!only.isEmpty())
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const art::Job& j) { return !j.name.startsWith(only); }),
                   jobs.end());

    // Pictures are independent, so a few threads share the list; each picture's bytes do not
    // depend on which thread draws it.
    std::atomic<size_t> next{0};
    // One failed job turns this false for good; the other jobs still run, and the exit code
    // becomes 1.
    std::atomic<bool> ok{true};
    // hardware_concurrency() may return 0 when the count is unknown; the clamp still gives one
    // thread.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back([&] {
            // The atomic increment hands each index to one thread, and a thread ends at its first
            // index past the list.
            for (size_t i = next++; i < jobs.size(); i = next++)
                if (!jobs[i].run(dir)) ok = false;
        });
    for (auto& t : threads) t.join();
    return ok ? 0 : 1;
}
