// Writing where the disk is full, metadata that cannot be parsed, saves that were killed half way,
// and pictures too small for a type.
#include "Graphics/ImageFile.h"
#include "support/HostileFiles.h"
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

// Fills the picture from a linear congruential generator whose unsigned arithmetic wraps at 32
// bits, so the same size and seed give the same bytes on every run. Alpha is 255 throughout, which
// lets a colour byte take any value without exceeding its alpha. Noise compresses badly: 256 × 256
// pixels carry 196,608 colour bytes, far beyond the 16 KB the full-disk tests allow.
ImagePtr hostileNoise(int w, int h, uint32_t seed = 11)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        px[i] = i % 4 == 0 ? 255 : uint8_t(seed >> 24);
    }
    return Image::fromPixels(std::move(px), w, h);
}

// A file that cannot be opened answers an empty array, so a target that has vanished compares
// unequal to non-empty old contents.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so a path can be used again for other contents, as the metadata test does
// with its PNG.
bool putFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// QDir leaves dot files out unless Hidden is asked for; with it the list holds ordinary files too,
// which the leading-dot test drops again.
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
    const ImagePtr picture = hostileNoise(256, 256);
    int problems = 0;
    // The old files have to be in place before the limit is set, and each writable type gets its
    // own, so that the later comparison can tell whether a failed save touched it.
    for (const ImageFileType& type : writableImageFileTypes())
        if (!putFileBytes(QDir(folder).filePath("full." + type.extension), old)) ++problems;

    // Soft and hard limit are both lowered, and an unprivileged process cannot raise the hard one
    // again. That is why this must stay in a child: later tests in the same process would be held
    // to it.
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    // By default SIGXFSZ ends the process. With it ignored, a write starting at the limit returns
    // EFBIG instead, and the writer gets the chance to report it.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const ImageFileType& type : writableImageFileTypes()) {
        const QString target = QDir(folder).filePath("full." + type.extension);
        QString why;
        const bool written = writeImageFile(*picture, target, type.identifier, {}, {}, &why);
        // Three things have to hold together: the call reports failure, the reason is more than
        // white space, and the target still holds the old bytes. A type that breaks several of
        // them counts as one problem.
        if (written || why.trimmed().isEmpty() || fileBytes(target) != old) {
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
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which avoids inheriting locks held by other threads at the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    // _exit makes the count of problems the exit status, so 0 means that no writer misbehaved, and
    // it ends the child without running static destructors under the lowered limit.
    EXPECT_EXIT(_exit(writeEveryTypeOntoAFullDisk(dir.path())), testing::ExitedWithCode(0), "");
}

// A JPEG with EXIF and, right after its start marker, an XMP packet whose XML breaks off.
void writeJpegWithDamagedXmp(const QString& path)
{
    // The ASSERT macros return from the function they stand in, hence the void result; a failure
    // here is recorded, but the calling test carries on.
    OIIO::ImageSpec spec(40, 32, 3, OIIO::TypeDesc::UINT8);
    std::vector<uint8_t> px(40 * 32 * 3, 120);
    auto out = OIIO::ImageOutput::create(path.toStdString());
    ASSERT_TRUE(out && out->open(path.toStdString(), spec) && out->write_image(OIIO::TypeDesc::UINT8, px.data()) &&
                out->close());
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    // writeMetadata stores the metadata held by this object, so what the file already has is read
    // in first and kept.
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Hostile Camera";
    image->writeMetadata();

    const QByteArray packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Unclosed";
    // The 29 bytes are the identifier's 28 characters and its closing zero, which the explicit
    // length takes in from the literal. An APP1 segment needs this prefix to count as XMP rather
    // than EXIF.
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length is big-endian and counts its own two bytes but not the marker. A body
    // of 400 bytes gives 402, or 0x0192, written as 01 and then 92. The sum must stay within
    // 65535.
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xff);
    segment += body;
    QByteArray jpeg = fileBytes(path);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    // Offset 2 is just behind the two-byte start marker. The segment goes in as raw bytes after
    // Exiv2 has finished, so the library has no chance to repair or drop the broken packet.
    jpeg.insert(2, segment);
    ASSERT_TRUE(putFileBytes(path, jpeg));
}

TEST(HostileFiles, ADamagedXmpPacketIsLeftOutAndEverythingElseSaved)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("damaged.jpg");
    writeJpegWithDamagedXmp(source);
    ImageFileContents opened = readImageFileContents(source);
    ASSERT_TRUE(opened.image) << opened.error.toStdString();
    ASSERT_TRUE(opened.image->properties().contains("XMPPacket"));

    for (const char* type : {"public.jpeg", "public.png", "public.tiff", "public.jpeg-2000"}) {
        SCOPED_TRACE(type);
        QString extension;
        for (const ImageFileType& t : imageFileTypes())
            if (t.identifier == type) extension = t.extension;
        const QString target = dir.filePath("saved." + extension);
        // The writer is expected to succeed and still mention the XMP on stderr. The capture has
        // to be closed before the ASSERT, which could otherwise leave the test with stderr still
        // redirected.
        testing::internal::CaptureStderr();
        QString why;
        const bool written = writeImageFile(*opened.image, target, type, opened.image->properties(), {}, &why);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(written) << why.toStdString();
        EXPECT_NE(said.find("XMP"), std::string::npos) << said;
        const QVariantMap saved = readImageFileContents(target).image->properties();
        EXPECT_EQ(saved.value("{TIFF}").toMap().value("Make").toString(), "Hostile Camera");
        EXPECT_FALSE(saved.contains("XMPPacket"));
    }
}

TEST(HostileFiles, StaleTemporaryFilesOfKilledSavesAreRemovedFromTheFolderSavedInto)
{
    QTemporaryDir dir;
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // The time is set after the contents because writing would renew it. ReadWrite opens the file
    // without emptying it, and QFile needs an open file to change its time.
    auto make = [&](const QString& name, bool old) {
        const QString p = dir.filePath(name);
        putFileBytes(p, "partial");
        if (old) {
            QFile f(p);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(anHourAgo, QFileDevice::FileModificationTime);
        }
        return p;
    };
    const QString stale = make(".holiday.lumivane-Ab12Cd.jpg", true);
    // This name belongs to another picture than the one saved below, so the cleanup goes by folder
    // and not by target name.
    const QString staleOther = make(".other.lumivane-Qw34Er.tiff", true);
    // Another save still being written, and files that only look alike: all are kept.
    const QString writing = make(".busy.lumivane-Zz99Yy.png", false);
    // This file and the next are an hour old like the stale ones, so only their names spare them:
    // this one lacks the marker before the random part, the next one the leading dot. The busy
    // file above has the full form and is spared by its age.
    const QString users = make(".notes.Ab12Cd.jpg", true);
    const QString visible = make("photo.lumivane-Ab12Cd.jpg", true);

    ASSERT_TRUE(writeImageFile(*hostileNoise(8, 8), dir.filePath("holiday.jpg"), "public.jpeg", {}));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleOther));
    for (const QString& kept : {writing, users, visible}) EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

TEST(HostileFiles, Jpeg2000RefusesPicturesUnder32PixelsASideWithAClearReason)
{
    QTemporaryDir dir;
    // Too small on both sides, in height only, and in width only by a single pixel: one short side
    // is enough for refusal.
    for (const QSize size : {QSize(20, 20), QSize(40, 12), QSize(31, 100)}) {
        SCOPED_TRACE(size.width() * 1000 + size.height());
        QString why;
        EXPECT_FALSE(writeImageFile(*hostileNoise(size.width(), size.height()), dir.filePath("small.jp2"),
                                    "public.jpeg-2000", {}, {}, &why));
        EXPECT_TRUE(why.contains("32 pixels")) << why.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Every other type takes the smallest pictures, and 32 × 32 is enough for JPEG 2000.
    for (const ImageFileType& type : writableImageFileTypes()) {
        SCOPED_TRACE(type.name.toStdString());
        const QSize size = type.identifier == "public.jpeg-2000" ? QSize(32, 32) : QSize(1, 1);
        const QString target = dir.filePath("tiny." + type.extension);
        QString why;
        ASSERT_TRUE(writeImageFile(*hostileNoise(size.width(), size.height()), target, type.identifier, {}, {}, &why))
            << why.toStdString();
        ImagePtr back = readImageFile(target);
        ASSERT_TRUE(back);
        EXPECT_EQ(QSize(back->pixelWidth(), back->pixelHeight()), size);
    }
}


TEST(HostileFiles, HeadersClaimingGigabytesAreRefusedBeforeTheMemoryIsTaken)
{
    QTemporaryDir dir;
    struct Case { const char* name; QByteArray bytes; const char* reason; };
    // The PNG header claims 20000 × 20000 pixels, 400 million, which at four bytes each would take
    // 1.6 GB.
    const Case cases[] = {
        {"tiles.tif", HostileFiles::tiffWithTallTiles(), "memory"},
        {"channels.tif", HostileFiles::tiffWithManyChannels(), "64 channels"},
        {"huge.png", HostileFiles::pngHeaderOnly(20000, 20000), "memory"},
    };
    ImageFileReadOptions asTheEditorReads;
    asTheEditorReads.maxPixels = 32'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(putFileBytes(dir.filePath(c.name), c.bytes));
        // Probing and reading are separate entry points, and both must reach the same verdict, or
        // a file could pass the probe and then fail on opening.
        const ImageFileContents probed = probeImageFile(dir.filePath(c.name), asTheEditorReads);
        const ImageFileContents read = readImageFileContents(dir.filePath(c.name), asTheEditorReads);
        EXPECT_EQ(probed.problem, ImageFileProblem::TooLarge) << probed.error.toStdString();
        EXPECT_FALSE(read.image);
        EXPECT_EQ(read.problem, ImageFileProblem::TooLarge) << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(c.reason)) << read.error.toStdString();
    }
}

// Pictures whose layout is unusual but honest still open: tiles larger than the picture, and a
// channel beyond colour and alpha.
TEST(HostileFiles, TilesTallerThanThePictureAndAFifthChannelStillRead)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, int w, int h, int nch, int tile) {
        OIIO::ImageSpec spec(w, h, nch, OIIO::TypeDesc::UINT16);
        // Tiles of 64 × 64 overhang the 40 × 20 picture on both axes, so a single tile holds it
        // all and 44 of the tile's rows lie outside.
        if (tile) spec.tile_width = spec.tile_height = tile;
        if (nch >= 4) spec.alpha_channel = 3;
        std::vector<uint16_t> px(size_t(w) * h * nch);
        // Channel 0 is full, 1 half, 3 full and the rest 0. With three channels the case for 3
        // never arises, and the missing alpha has to read as opaque.
        for (size_t i = 0; i < px.size(); ++i) px[i] = i % nch == 0 ? 65535 : i % nch == 1 ? 32768 : i % nch == 3 ? 65535 : 0;
        auto out = OIIO::ImageOutput::create(dir.filePath(name).toStdString());
        ASSERT_TRUE(out && out->open(dir.filePath(name).toStdString(), spec) &&
                    out->write_image(OIIO::TypeDesc::UINT16, px.data()) && out->close());
    };
    write("tiled.tif", 40, 20, 3, 64);
    write("five.tif", 20, 10, 5, 0);
    for (const char* name : {"tiled.tif", "five.tif"}) {
        SCOPED_TRACE(name);
        const ImageFileContents read = readImageFileContents(dir.filePath(name));
        ASSERT_TRUE(read.image) << read.error.toStdString();
        // Pixel (7, 5) in ARGB order. Green is 32768 of 65535, which scales to about 127.5, so 127
        // to 129 is accepted.
        const uint8_t* p = read.image->data() + (size_t(read.image->pixelWidth()) * 5 + 7) * 4;
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 255);
        EXPECT_NEAR(p[2], 128, 1);
        EXPECT_EQ(p[3], 0);
    }
}

// The TIFF reader's own sample read writes past its band for grey with alpha stored white-is-zero
// (heap corruption); such a picture opens, white where its grey is 0, with its alpha as stored.
TEST(HostileFiles, GreyWithAlphaStoredWhiteIsZeroOpensWithItsAlphaAsStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grey-alpha.tif");
    ASSERT_TRUE(putFileBytes(path, HostileFiles::tiffGreyAlphaWhiteIsZero(64, 64)));
    const ImageFileContents read = readImageFileContents(path);
    ASSERT_TRUE(read.image) << read.error.toStdString();
    ASSERT_EQ(QSize(read.image->pixelWidth(), read.image->pixelHeight()), QSize(64, 64));
    for (int y : {0, 2, 63})
        for (int x : {0, 1, 2, 40}) {
            SCOPED_TRACE(x * 100 + y);
            // The column rule goes first: x = 1 is transparent in every row, y = 2 is half
            // transparent elsewhere, and the rest is opaque.
            const int alpha = x % 4 == 1 ? 0 : y % 4 == 2 ? 128 : 255;
            // Colours are expected multiplied by alpha. For x = 40, y = 2: 255 - 120 = 135, times
            // 128 / 255 gives 67 after integer division; the tolerance of 1 allows for other
            // rounding.
            const int grey = (255 - (x * 3) % 256) * alpha / 255;
            const uint8_t* p = read.image->data() + (size_t(y) * 64 + x) * 4;
            EXPECT_EQ(p[0], alpha);
            for (int c = 1; c < 4; ++c) EXPECT_NEAR(p[c], grey, 1);
        }
}

// Sizes a type cannot hold are refused before any encoder runs (libjpeg would end the program),
// with the limit named, and nothing is left behind.
TEST(HostileFiles, SidesBeyondATypesLimitAreRefusedNamingTheLimit)
{
    QTemporaryDir dir;
    struct Case { const char* type; const char* extension; int w, h; const char* limit; };
    // The sides tried are one past the JPEG limit in width, far past it in height, and one past
    // the PNG limit. The other side is kept tiny so that the pixel buffer stays small: 65501 × 2 ×
    // 4 bytes is about 0.5 MB.
    const Case cases[] = {
        {"public.jpeg", "jpg", 65501, 2, "65500"},
        {"public.jpeg", "jpg", 3, 70000, "65500"},
        {"public.png", "png", 1000001, 1, "1000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 10 + c.h);
        const QString target = dir.filePath(QStringLiteral("long.") + c.extension);
        QString why;
        EXPECT_FALSE(writeImageFile(*Image::fromPixels(std::vector<uint8_t>(size_t(c.w) * c.h * 4, 255), c.w, c.h), target,
                                    c.type, {}, {}, &why));
        EXPECT_TRUE(why.contains(c.limit)) << why.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The largest JPEG side still writes.
    const QString target = dir.filePath("longest.jpg");
    QString why;
    // 65500 itself is allowed, which together with the refused 65501 pins the boundary from both
    // sides.
    ASSERT_TRUE(writeImageFile(*Image::fromPixels(std::vector<uint8_t>(65500 * 4, 255), 65500, 1), target, "public.jpeg", {},
                               {}, &why))
        << why.toStdString();
    EXPECT_EQ(readImageFile(target)->pixelWidth(), 65500);
}

// Runs in a child process: every writer on a disk that is full after 16 KB. Answers how many did
// not tell it in one plain sentence with the system's words after it.
int reasonsOnAFullDiskThatAreNotOneSentence(const QString& folder)
{
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    int bad = 0;
    for (const ImageFileType& type : writableImageFileTypes()) {
        QString why;
        writeImageFile(*hostileNoise(256, 256), QDir(folder).filePath("full." + type.extension), type.identifier, {}, {},
                       &why);
        const QStringList lines = why.split('\n');
        // The size is compared first, so the indexed reads happen only when both lines exist. An
        // empty reason splits into one empty line and is counted as well.
        if (lines.size() != 2 || lines[0] != "There is not enough space on the disk to save the picture." ||
            lines[1].trimmed().isEmpty()) {
            std::fprintf(stderr, "%s: \"%s\"\n", qPrintable(type.name), qPrintable(why));
            ++bad;
        }
    }
    return bad;
}

// A full disk is told in one plain sentence, with the system's words after it; never one line per
// failed write of the library.
TEST(HostileFiles, AFullDiskIsToldInOneSentenceWithTheSystemsWords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    EXPECT_EXIT(_exit(reasonsOnAFullDiskThatAreNotOneSentence(dir.path())), testing::ExitedWithCode(0), "");
}

TEST(HostileFiles, ADeflatedStripClaimingBillionsOfRowsIsDamagedNotOutOfMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("strips.tif");
    ASSERT_TRUE(putFileBytes(path, HostileFiles::tiffClaimingBillionsOfRowsPerStrip()));
    // The claim has to be put down to the file and not to a shortage of memory, whichever of the
    // two calls meets it.
    for (const ImageFileContents& c : {probeImageFile(path), readImageFileContents(path)}) {
        EXPECT_FALSE(c.image);
        EXPECT_EQ(c.problem, ImageFileProblem::Damaged) << c.error.toStdString();
        EXPECT_TRUE(c.error.contains("damaged")) << c.error.toStdString();
    }
}

// Structures no picture needs are refused or left out before the readers spend seconds on them: a
// JPEG with thousands of scans, and a metadata block of tens of megabytes (the picture itself
// still opens).
TEST(HostileFiles, ThousandsOfScansAreRefusedAndHugeMetadataLeftOut)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("scans.jpg");
    ASSERT_TRUE(putFileBytes(jpeg, HostileFiles::jpegWithScans(3000)));
    const ImageFileContents scans = probeImageFile(jpeg);
    EXPECT_EQ(scans.problem, ImageFileProblem::Damaged);
    EXPECT_TRUE(scans.error.contains("scans")) << scans.error.toStdString();

    const QString png = dir.filePath("exif.png");
    ASSERT_TRUE(putFileBytes(png, HostileFiles::pngWithExif(6 * 1024 * 1024)));
    const ImageFileContents read = readImageFileContents(png);
    ASSERT_TRUE(read.image) << read.error.toStdString();
    // Index 4 * 9 + 1 is the red byte of the tenth pixel, checked to show that the pixels were
    // decoded although the metadata was dropped.
    EXPECT_EQ(read.image->data()[4 * 9 + 1], 90);
    EXPECT_FALSE(read.image->properties().value("{TIFF}").toMap().contains("ImageDescription"));
    // A block of ordinary size is read.
    ASSERT_TRUE(putFileBytes(png, HostileFiles::pngWithExif(1000)));
    const ImageFileContents small = readImageFileContents(png);
    ASSERT_TRUE(small.image) << small.error.toStdString();
    // EXIF text counts its closing zero, so 1000 bytes read back as 999 characters.
    EXPECT_EQ(small.image->properties().value("{TIFF}").toMap().value("ImageDescription").toString().size(), 999);
}

// A JPEG's comment travels with the picture like the rest of its metadata.
TEST(HostileFiles, AJpegCommentIsKeptWhenThePictureIsSaved)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("commented.jpg");
    ASSERT_TRUE(writeImageFile(*hostileNoise(40, 30), source, "public.jpeg", {}));
    {
        auto image = Exiv2::ImageFactory::open(source.toStdString());
        image->readMetadata();
        image->setComment("Rocket on the launch pad");
        image->writeMetadata();
    }
    const ImageFileContents opened = readImageFileContents(source);
    ASSERT_TRUE(opened.image);
    EXPECT_EQ(opened.image->properties().value("Comment").toString(), "Rocket on the launch pad");
    const QString saved = dir.filePath("saved.jpg");
    ASSERT_TRUE(writeImageFile(*opened.image, saved, "public.jpeg", opened.image->properties()));
    // The saved file is examined with Exiv2 and not with the program's own reader, so a mistake
    // shared by reader and writer could not hide a lost comment.
    auto image = Exiv2::ImageFactory::open(saved.toStdString());
    image->readMetadata();
    EXPECT_EQ(image->comment(), "Rocket on the launch pad");
}

// OpenEXR headers claiming more pixels than the file could hold at its compression's best are
// damaged, before the reader sets gigabytes aside for them; honest files of one colour (the best
// case of every compression), tiled with levels or in several parts, still open.
TEST(HostileFiles, OpenExrHeadersClaimingMoreThanTheFileHoldsAreDamaged)
{
    QTemporaryDir dir;
    struct Case { const char* name; QByteArray bytes; };
    // The first header claims 33 million pixels, more than maxPixels, and the second only 11
    // million, yet both must come out as Damaged and not as TooLarge, so this verdict takes
    // precedence over the pixel limit. The third has a small picture of 64 × 64, where only the
    // tile size is absurd.
    const Case forged[] = {
        {"b44-wide.exr", HostileFiles::exrHeaderOnly(11'000'000, 3, 6)}, // 4 GB of B44 scratch
        {"zip-wide.exr", HostileFiles::exrHeaderOnly(11'000'000, 1, 3)},
        {"huge-tiles.exr", HostileFiles::exrHeaderOnly(64, 64, 6, 18000)},
        {"tall.exr", HostileFiles::exrHeaderOnly(1, 300'000'000, 0)},
    };
    ImageFileReadOptions asTheEditorReads;
    asTheEditorReads.maxPixels = 32'000'000;
    for (const Case& c : forged) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(putFileBytes(path, c.bytes));
        for (const ImageFileContents& r : {probeImageFile(path, asTheEditorReads), readImageFileContents(path, asTheEditorReads)}) {
            EXPECT_FALSE(r.image);
            EXPECT_EQ(r.problem, ImageFileProblem::Damaged) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains("damaged")) << r.error.toStdString();
        }
    }

    for (const char* compression : {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}) {
        SCOPED_TRACE(compression);
        const QString path = dir.filePath(QString("flat-%1.exr").arg(compression));
        OIIO::ImageSpec spec(1024, 64, 4, OIIO::TypeDesc::FLOAT);
        spec.attribute("compression", compression);
        // Uncompressed, this is 1024 × 64 × 4 floats of 4 bytes, or 1 MiB. A check that allowed
        // too little shrinkage for any of the listed methods would refuse its file here.
        const std::vector<float> px(size_t(spec.width) * spec.height * 4, 0.25f);
        auto out = OIIO::ImageOutput::create(path.toStdString());
        ASSERT_TRUE(out && out->open(path.toStdString(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) &&
                    out->close());
        const ImageFileContents read = readImageFileContents(path);
        ASSERT_TRUE(read.image) << read.error.toStdString();
        EXPECT_EQ(read.image->pixelWidth(), 1024);
    }

    // Tiled with every mipmap level, and two parts.
    const QString tiled = dir.filePath("mipmapped.exr");
    const QString parts = dir.filePath("parts.exr");
    {
        OIIO::ImageSpec spec(300, 200, 3, OIIO::TypeDesc::HALF);
        spec.tile_width = spec.tile_height = 16;
        spec.attribute("textureformat", "Plain Texture");
        spec.attribute("openexr:levelmode", 1);
        std::vector<float> px(size_t(300) * 200 * 3, 0.5f);
        auto out = OIIO::ImageOutput::create(tiled.toStdString());
        ASSERT_TRUE(out && out->open(tiled.toStdString(), spec, OIIO::ImageOutput::Create));
        // 300 × 200 halves, rounding down, through 150 × 100, 75 × 50, 37 × 25, 18 × 12, 9 × 6, 4
        // × 3 and 2 × 1 to 1 × 1, nine levels in all. The break ends the loop, because max never
        // lets a side fall below 1.
        for (int level = 0; spec.width >= 1 && spec.height >= 1; ++level) {
            if (level > 0) {
                spec.width = std::max(1, spec.width / 2), spec.height = std::max(1, spec.height / 2);
                // The full size has to follow the level's size, or the level would be described as
                // a small window within the first one's frame.
                spec.full_width = spec.width, spec.full_height = spec.height;
                ASSERT_TRUE(out->open(tiled.toStdString(), spec, OIIO::ImageOutput::AppendMIPLevel)) << out->geterror();
            }
            // The buffer was sized for level 0 and holds one value throughout, so it serves each
            // smaller level, and both parts below, without being refilled.
            ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
            if (spec.width == 1 && spec.height == 1) break;
        }
        ASSERT_TRUE(out->close());

        OIIO::ImageSpec specs[] = {OIIO::ImageSpec(40, 30, 3, OIIO::TypeDesc::HALF), OIIO::ImageSpec(20, 10, 4, OIIO::TypeDesc::FLOAT)};
        // The parts of one file share its display window.
        specs[1].full_width = 40, specs[1].full_height = 30;
        auto two = OIIO::ImageOutput::create(parts.toStdString());
        ASSERT_TRUE(two && two->supports("multiimage"));
        // Both parts are declared in the first open because OpenEXR stores all part headers at the
        // start of the file; the later AppendSubimage only moves on to the second part.
        ASSERT_TRUE(two->open(parts.toStdString(), 2, specs)) << two->geterror();
        ASSERT_TRUE(two->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        ASSERT_TRUE(two->open(parts.toStdString(), specs[1], OIIO::ImageOutput::AppendSubimage));
        ASSERT_TRUE(two->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        ASSERT_TRUE(two->close());
    }
    for (const QString& path : {tiled, parts}) {
        SCOPED_TRACE(path.toStdString());
        const ImageFileContents read = readImageFileContents(path);
        ASSERT_TRUE(read.image) << read.error.toStdString();
    }
}

} // namespace

#pragma GCC diagnostic pop
