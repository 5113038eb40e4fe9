// Reading a 24-megapixel JPEG the way the editor opens a picture, beside libjpeg-turbo's own
// decode of the same file (its TurboJPEG interface, one thread as ours, into a buffer it keeps
// from round to round: its fastest). Rounds alternate between the readers; medians are printed
// with their ratios, and the bytes of both are compared. LUMIVANE_BENCH_JPEG=<file> times that
// file instead of the made one, LUMIVANE_BENCH_ROUNDS=<n> sets the rounds (default 7).
#include "Graphics/ImageFile.h"
#include "TestJpeg.h"
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#ifdef LUMIVANE_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(size_t(std::max<std::streamoff>(0, f.tellg())));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double secondsOf(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::string path = std::getenv("LUMIVANE_BENCH_JPEG") ? std::getenv("LUMIVANE_BENCH_JPEG") : "";
    if (path.empty()) {
        path = TestJpeg::write(dir.filePath("24mp.jpg"), 6000, 4000, 7, 16).toStdString();
        if (path.empty()) return 1;
    }
    const QString qpath = QString::fromStdString(path);
    const int rounds = std::max(1, std::getenv("LUMIVANE_BENCH_ROUNDS") ? std::atoi(std::getenv("LUMIVANE_BENCH_ROUNDS")) : 7);

    struct Reader {
        const char* name;
        std::function<bool()> read;
        std::vector<double> seconds;
    };
    std::vector<Reader> readers;
    readers.push_back({"readImageFileContents", [&] { return bool(readImageFileContents(qpath).image); }, {}});
    readers.push_back({"readImageFile", [&] { return bool(readImageFile(qpath)); }, {}});
#ifdef LUMIVANE_HAVE_TURBOJPEG
    const std::vector<unsigned char> jpeg = fileBytes(path);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (!tj || tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) != 0) return 1;
    std::vector<unsigned char> out(size_t(w) * h * 4);
    // The file is read in every round, as ours is (from the page cache, in one call).
    auto turbo = [&](int format) {
        const std::vector<unsigned char> bytes = fileBytes(path);
        return tjDecompress2(tj, bytes.data(), bytes.size(), out.data(), w, 0, h, format, 0) == 0;
    };
    readers.push_back({"libjpeg-turbo ARGB", [&] { return turbo(TJPF_ARGB); }, {}});
    readers.push_back({"libjpeg-turbo RGB", [&] { return turbo(TJPF_RGB); }, {}});
    // Its decode alone, the file already in memory (what tjbench times).
    readers.push_back({"libjpeg-turbo in memory", [&] {
        return tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, 0, h, TJPF_ARGB, 0) == 0; }, {}});
#endif
    bool ok = true;
    for (Reader& r : readers) secondsOf(r.read, ok); // warm the file cache and the libraries
    for (int i = 0; i < rounds; ++i)
        for (Reader& r : readers) r.seconds.push_back(secondsOf(r.read, ok));
    if (!ok) {
        std::fprintf(stderr, "a reader failed on %s\n", path.c_str());
        return 1;
    }
    std::printf("%s, median of %d alternating rounds\n", path.c_str(), rounds);
    for (const Reader& r : readers) std::printf("  %-24s %8.1f ms\n", r.name, median(r.seconds) * 1e3);
#ifdef LUMIVANE_HAVE_TURBOJPEG
    const double anchor = std::min(median(readers[2].seconds), median(readers[3].seconds));
    std::printf("readImageFileContents / libjpeg-turbo (faster of its two): %.2fx (goal <= 1.1)\n",
                median(readers[0].seconds) / anchor);
    std::printf("readImageFile / libjpeg-turbo: %.2fx\n", median(readers[1].seconds) / anchor);
    std::printf("readImageFileContents / libjpeg-turbo's decode from memory: %.2fx\n",
                median(readers[0].seconds) / median(readers[4].seconds));
    // The same bytes as libjpeg-turbo's.
    ImagePtr ours = readImageFile(qpath);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, 0, h, TJPF_ARGB, 0);
    std::printf("bytes the same as libjpeg-turbo's: %s\n",
                ours && ours->pixelWidth() == w && std::equal(out.begin(), out.end(), ours->data()) ? "yes" : "NO");
    tjDestroy(tj);
#endif
    return 0;
}
