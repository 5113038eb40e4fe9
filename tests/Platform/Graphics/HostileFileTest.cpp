// Writing where the disk is full, metadata that cannot be parsed, saves that were killed half way,
// and pictures too small for a type.
#include "Graphics/ImageFile.h"
#include <OpenImageIO/imageio.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

ImagePtr noisePicture(int w, int h, uint32_t seed = 11)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        px[i] = i % 4 == 0 ? 255 : uint8_t(seed >> 24);
    }
    return Image::fromPixels(std::move(px), w, h);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList hiddenFiles(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith('.')) out << name;
    return out;
}

// Runs in a child process: files may grow to 16 KB only and the signal of a write past that is
// ignored, so every write beyond it fails as on a full disk. Answers how many writers misbehaved.
int writeEveryTypeOntoAFullDisk(const QString& folder)
{
    const QByteArray old = "the picture saved before";
    const ImagePtr picture = noisePicture(256, 256);
    int problems = 0;
    for (const ImageFileType& type : writableImageFileTypes())
        if (!writeBytes(QDir(folder).filePath("full." + type.extension), old)) ++problems;

    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    for (const ImageFileType& type : writableImageFileTypes()) {
        const QString target = QDir(folder).filePath("full." + type.extension);
        QString why;
        const bool written = writeImageFile(*picture, target, type.identifier, {}, {}, &why);
        if (written || why.trimmed().isEmpty() || readBytes(target) != old) {
            std::fprintf(stderr, "%s: written %d, reason \"%s\"\n", qPrintable(type.name), written, qPrintable(why));
            ++problems;
        }
    }
    for (const QString& name : hiddenFiles(folder)) {
        std::fprintf(stderr, "left behind: %s\n", qPrintable(name));
        ++problems;
    }
    return problems;
}

TEST(HostileFiles, EveryWriterFailsWithAReasonOnAFullDiskAndKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    EXPECT_EXIT(_exit(writeEveryTypeOntoAFullDisk(dir.path())), testing::ExitedWithCode(0), "");
}

} // namespace

#pragma GCC diagnostic pop
