/*
 * Tests reading, probing and writing picture files by making fixtures with OpenImageIO, libjpeg
 * and exiv2 directly and comparing the results with what those libraries report. Helpers at the
 * top build JPEG bytes, colour profiles and metadata, and turn pixels into the working layout of
 * four bytes per pixel, alpha first. The tests then run files through readImageFileContents or
 * readImageFile, and writeImageFile where saving matters, and check pixels, properties and the
 * problem code. The file tests share a fixture class whose temporary folder holds their files.
 * Noise comes from fixed seeds, so the generated input repeats from run to run.
 */
#include "Graphics/ImageFile.h"
#include <OpenImageIO/imageio.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// Writes an 8-bit RGB picture with OpenImageIO itself, so that the fixtures do not depend on the
// writer under test. `pixel` gives the colour of each stored pixel.
template <typename F>
void writeFixture(const QString& path, int w, int h, F pixel, int orientation = 0)
{
    OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
    // Orientation 0 means no tag at all, so a caller that leaves the argument out gets a file
    // without this entry.
    if (orientation) spec.attribute("Orientation", orientation);
    spec.attribute("Compression", "jpeg:95");
    // The cast comes first so that the product is worked out in size_t and not in int; the rows
    // are packed with no padding, three bytes a pixel.
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> c = pixel(x, y);
            std::memcpy(&px[(size_t(y) * w + x) * 3], c.data(), 3);
        }
    auto out = OIIO::ImageOutput::create(path.toStdString());
    // ASSERT_TRUE returns from this helper only. A failure marks the test as failed, but the
    // calling test carries on with whatever file there is.
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path.toStdString(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px.data()));
    ASSERT_TRUE(out->close());
}

// Replaces any content the file had, since WriteOnly alone truncates. The file is closed when `f`
// goes out of scope, so the bytes are on hand for a read straight after the call.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that need
// the difference must check for it themselves.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ARGB pixel at (x, y).
std::array<int, 4> argb(const Image& img, int x, int y)
{
    const uint8_t* p = img.data() + (size_t(y) * img.pixelWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The limits leave room for JPEG loss around pure red (255, 0, 0). The light grey (230, 230, 230)
// fails because its green and blue are not below 80. Alpha, p[0], is not looked at.
bool isRed(const Image& img, int x, int y)
{
    auto p = argb(img, x, y);
    return p[1] > 180 && p[2] < 80 && p[3] < 80;
}

// A smallest valid colour profile: a header and an empty tag table.
QByteArray tinyIccProfile()
{
    // 128 bytes of header and a 4-byte tag count that stays zero make 132.
    QByteArray icc(132, '\0');
    // Profile numbers are stored big-endian whatever the machine: 132 becomes 00 00 00 84 in hex,
    // highest byte first.
    auto be32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) icc[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // The first field must equal the length of the whole profile; textIccProfile has to set it
    // again after it adds data.
    be32(0, 132);
    std::memcpy(icc.data() + 4, "none", 4);
    be32(8, 0x02100000);
    std::memcpy(icc.data() + 12, "mntr", 4);
    std::memcpy(icc.data() + 16, "RGB ", 4);
    std::memcpy(icc.data() + 20, "XYZ ", 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    be32(68, 0x0000F6D6);
    be32(72, 0x00010000);
    be32(76, 0x0000D32D);
    return icc;
}

// A JPEG (40 × 30 unless told) carrying EXIF (orientation 6, comment tags with their character-code prefix),
// GPS, IPTC with a repeated record, XMP and a colour profile.
void writeMetadataFixture(const QString& source, const QByteArray& icc, int w = 40, int h = 30)
{
    // Red rises by 6 a column. At 40 columns it ends at 234; at 64 it wraps, column 43 giving 258
    // and so 2, which does no harm because the tests using this fixture do not compare its
    // colours.
    writeFixture(source, w, h, [](int x, int) { return std::array<uint8_t, 3>{uint8_t(x * 6), 90, 40}; });
    auto image = Exiv2::ImageFactory::open(source.toStdString());
    // Reads what the fixture writer already stored, so that the entries below are added to it;
    // nothing reaches the file until writeMetadata at the end.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Lumivane Test Camera";
    // The integer type picks the EXIF type of the entry, and Orientation is a 16-bit value, hence
    // the cast.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    // Stays 40 whatever `w` is. The write-back test relies on it differing from 30, the upright
    // width, to show that the writer sets the tag anew.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(40);
    // exiv2 turns the charset prefix into the eight bytes "ASCII" plus three zeros ahead of the
    // text. The 13 characters here are therefore stored as 21 bytes, which a later test compares
    // one for one.
    exif["Exif.Photo.UserComment"] = "charset=Ascii Boats at dusk";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSProcessingMethod"] = "charset=Ascii GPS";
    Exiv2::IptcData& iptc = image->iptcData();
    // Keywords may occur more than once, so each is added as its own record. Assigning through
    // iptc[...] twice would change the first record and leave one keyword.
    Exiv2::Iptcdatum k1(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    k1.setValue("harbour");
    iptc.add(k1);
    Exiv2::Iptcdatum k2(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    k2.setValue("dusk");
    iptc.add(k2);
    iptc["Iptc.Application2.Caption"] = "Boats at dusk";
    Exiv2::XmpData& xmp = image->xmpData();
    xmp["Xmp.dc.creator"] = "A. Photographer";
    // A second copy of the orientation, apart from the EXIF one, so that a writer which clears
    // only EXIF is caught.
    xmp["Xmp.tiff.Orientation"] = "6";
    Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
    image->setIccProfile(buf, true);
    image->writeMetadata();
}

// The raw bytes of an EXIF tag as stored, or nothing.
QByteArray exifBytes(const Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    // A missing tag gives an empty array, which fails a comparison with expected bytes and never
    // dereferences end().
    if (it == exif.end()) return {};
    QByteArray bytes(int(it->size()), '\0');
    // The buffer already has the size that copy() fills. The byte order matters only for
    // multi-byte numbers, not for the text tags read with this helper.
    it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return bytes;
}

// A colour profile with one text tag, long enough that every reader takes it (libpng refuses
// profile chunks under 92 bytes).
QByteArray textIccProfile()
{
    // A text tag starts with its type name and four reserved zero bytes; the characters follow.
    QByteArray text = "text" + QByteArray(4, '\0');
    uint32_t seed = 7;
    for (int i = 0; i < 300; ++i) {
        // The multiplication is meant to wrap at 32 bits. The letters use bits from 16 up, as the
        // low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        text += char('A' + (seed >> 16) % 26);
    }
    // Adds one to four zeros, never none, so the text is terminated and its length is a multiple
    // of 4. Here 8 + 300 = 308 is already a multiple, so four are added and the tag takes 312
    // bytes.
    text += QByteArray(4 - text.size() % 4, '\0');
    // Keeps the 128-byte header and drops the zero tag count, which the new table replaces.
    QByteArray icc = tinyIccProfile().left(128);
    // The table is a 4-byte count and one 12-byte entry: name, offset, size. The tag data
    // therefore starts at 128 + 16 = 144.
    QByteArray table(16, '\0');
    auto be32 = [](QByteArray& b, int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    be32(table, 0, 1);
    std::memcpy(table.data() + 4, "cprt", 4);
    be32(table, 8, 128 + 16);
    be32(table, 12, uint32_t(text.size()));
    icc += table + text;
    // The copied header still says 132, while the profile is now 128 + 16 + 312 = 456 bytes long.
    be32(icc, 0, uint32_t(icc.size()));
    return icc;
}

// How a libjpeg-written fixture is laid out.
struct JpegLayout {
    J_COLOR_SPACE space = JCS_YCbCr; // stored colours: JCS_YCbCr, JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    int hSampling = 2, vSampling = 2; // of the first component (luma): 2 × 2 is 4:2:0, 1 × 1 is 4:4:4
    bool progressive = false;
    // Counted in rows of coded blocks, not in pixel rows; 0 writes no restart markers.
    int restartRows = 0;
    // Above 0 (grey only): progressive, one coefficient a scan, each refined bit by bit from this
    // bit down, 1 + 63 × (1 + refinedBits) scans in all.
    int refinedBits = 0;
};

// Noise over gradients, w × h, written with libjpeg in `layout`: every kind of file the reader
// may meet, made without the reader under test.
QByteArray jpegFixture(int w, int h, const JpegLayout& layout)
{
    // Number of stored channels, which is also the number of input samples per pixel because the
    // input is given in a matching colour space.
    const int nch = layout.space == JCS_GRAYSCALE ? 1 : layout.space == JCS_CMYK ? 4 : 3;
    std::vector<uint8_t> px(size_t(w) * h * nch);
    uint32_t seed = 11;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t pixel = i / nch;
        // A ramp of 0 to 199 across, 3 more per row, 50 more per channel and noise of 0 to 31,
        // wrapped to a byte. At 67 × 45 the last sample is at most 197 + 132 + 100 + 31 = 460,
        // stored as 204.
        px[i] = uint8_t((int(pixel % w) * 200 / w + int(pixel / w) * 3 + int(i % nch) * 50 + int(seed >> 27)) & 255);
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may itself report an
    // error.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    // Null and zero ask libjpeg to allocate the output and grow it as needed. Both values are
    // final only after jpeg_finish_compress, and the buffer is then ours to free.
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &memory, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = nch;
    // For YCbCr files the samples go in as RGB and libjpeg converts them; for the other spaces
    // they are stored in the space they are given in.
    c.in_color_space = layout.space == JCS_YCbCr ? JCS_RGB : layout.space;
    jpeg_set_defaults(&c);
    // The order matters: the defaults depend on in_color_space and would turn RGB input into
    // YCbCr, so the stored space is set after them. This call also resets the sampling factors, so
    // those must follow it.
    jpeg_set_colorspace(&c, layout.space);
    jpeg_set_quality(&c, 90, TRUE);
    // Only the first component is changed; the others keep 1 × 1, which makes chroma the coarser
    // one. Grey files skip this and ignore the layout's sampling.
    if (nch >= 3) {
        c.comp_info[0].h_samp_factor = layout.hSampling;
        c.comp_info[0].v_samp_factor = layout.vSampling;
    }
    if (layout.progressive) jpeg_simple_progression(&c);
    // Declared outside the branch because c.scan_info points into it until compression has
    // finished.
    std::vector<jpeg_scan_info> script;
    if (layout.refinedBits > 0) {
        // Fields are component count, component indexes, first and last coefficient, then previous
        // and current bit position. This first scan sends coefficient 0 at full precision.
        script.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {0}, k, k, 0, layout.refinedBits});
            // With refinedBits 2, each coefficient gets the bit positions (0, 2), (2, 1) and (1,
            // 0): a coarse pass and two refinements, the last one reaching full precision.
            for (int bit = layout.refinedBits; bit > 0; --bit) script.push_back({1, {0}, k, k, bit, bit - 1});
        }
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    c.restart_in_rows = layout.restartRows;
    jpeg_start_compress(&c, TRUE);
    // libjpeg advances next_scanline itself on each write, so the row pointer follows from it.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = px.data() + size_t(c.next_scanline) * w * nch;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copies the bytes out before the libjpeg buffer is freed.
    QByteArray file(reinterpret_cast<const char*>(memory), int(size));
    std::free(memory);
    return file;
}

// The file's pixels as OpenImageIO's converting 8-bit read gives them, in the working layout.
std::vector<uint8_t> referenceArgb(const QString& path, int& w, int& h)
{
    // Returns an empty vector if the file cannot be opened or decoded. `w` and `h` are set once it
    // opens, so callers should start them at 0 and check them.
    auto in = OIIO::ImageInput::open(path.toStdString());
    if (!in) return {};
    const OIIO::ImageSpec& spec = in->spec();
    w = spec.width;
    h = spec.height;
    const int nch = spec.nchannels;
    std::vector<uint8_t> samples(size_t(w) * h * nch);
    if (!in->read_image(0, 0, 0, nch, OIIO::TypeDesc::UINT8, samples.data())) return {};
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const uint8_t* s = samples.data() + i * nch;
        out[i * 4] = 255;
        // A file with fewer than three channels repeats its first one, so grey 90 becomes (255,
        // 90, 90, 90).
        for (int c = 0; c < 3; ++c) out[i * 4 + 1 + c] = s[nch >= 3 ? c : 0];
    }
    return out;
}

// googletest builds a new object for each test, so each gets its own folder, removed afterwards.
// That is why tests can reuse names such as meta.jpg.
class ImageFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ImageFileTest, EveryExifOrientationTurnsTheMarkedCornerUpright)
{
    // The stored picture is 48 × 32 with its stored top-left corner red; the table says where
    // that corner must be once the picture is upright.
    struct Case { int orientation; bool swapped; bool right; bool bottom; };
    // Orientations 5 to 8 exchange width and height. `right` and `bottom` name the side of the
    // upright picture where the red corner lands.
    const Case cases[] = {{1, false, false, false}, {2, false, true, false}, {3, false, true, true},
                          {4, false, false, true},  {5, true, false, false}, {6, true, true, false},
                          {7, true, true, true},    {8, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString file = path(QStringLiteral("o%1.jpg").arg(c.orientation));
        writeFixture(file, 48, 32, [](int x, int y) -> std::array<uint8_t, 3> {
            // 16 is a whole number of 8-pixel JPEG blocks, so the colour edge falls between blocks
            // and does not ring into the red square.
            return x < 16 && y < 16 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{230, 230, 230};
        }, c.orientation);
        ImageFileContents got = readImageFileContents(file);
        ASSERT_TRUE(got.image) << got.error.toStdString();
        const Image& img = *got.image;
        EXPECT_EQ(got.orientation, c.orientation);
        EXPECT_EQ(got.typeIdentifier, "public.jpeg");
        EXPECT_EQ(img.pixelWidth(), c.swapped ? 32 : 48);
        EXPECT_EQ(img.pixelHeight(), c.swapped ? 48 : 32);
        const int w = img.pixelWidth(), h = img.pixelHeight();
        // Samples 4 pixels in from the corner, well inside the 16-pixel square. For orientation 6
        // the picture is 32 × 48, so the red point is (27, 4) and its mirror images are x = 4 and
        // y = 43.
        const int mx = c.right ? w - 5 : 4, my = c.bottom ? h - 5 : 4;
        EXPECT_TRUE(isRed(img, mx, my));
        EXPECT_FALSE(isRed(img, w - 1 - mx, my));
        EXPECT_FALSE(isRed(img, mx, h - 1 - my));
        EXPECT_FALSE(isRed(img, w - 1 - mx, h - 1 - my));
        // The file's own properties stay as stored; the editor decides what to keep.
        EXPECT_EQ(img.properties().value("Orientation").toInt(), c.orientation);
        EXPECT_EQ(img.properties().value("{TIFF}").toMap().value("Orientation").toInt(), c.orientation);
        EXPECT_EQ(img.properties().value("PixelWidth").toInt(), 48);
    }
}

TEST_F(ImageFileTest, OrientationSixMakesALandscapeFilePortrait)
{
    const QString file = path("six.jpg");
    writeFixture(file, 400, 300, [](int, int) { return std::array<uint8_t, 3>{10, 20, 30}; }, 6);
    ImagePtr img = readImageFile(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 300);
    EXPECT_EQ(img->pixelHeight(), 400);
    EXPECT_EQ(img->size(), QSizeF(300, 400));
}

TEST_F(ImageFileTest, BadInputGivesNothingAndAReason)
{
    // A real JPEG to damage in two ways: cut off in the middle of its data, and with a frame
    // header claiming 60000 × 60000 pixels.
    const QString good = path("noise.jpg");
    // Noise compresses badly, so pixel data makes up most of the file and a cut at half its length
    // lands in that data, not in the headers.
    uint32_t seed = 7;
    writeFixture(good, 128, 128, [&](int, int) {
        seed = seed * 1103515245u + 12345u;
        return std::array<uint8_t, 3>{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)};
    });
    const QByteArray jpeg = readBytes(good);
    writeBytes(path("truncated.jpg"), jpeg.left(jpeg.size() / 2));
    QByteArray bomb = jpeg;
    // FF C0 starts the baseline frame header. The length of 2 is given explicitly, and the
    // assertion below stops the test if the marker is not found, as the offsets would then be
    // wrong.
    const int sof = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // After the marker come two length bytes and one precision byte, which puts the height at +5
    // and the width at +7. EA 60 is 234 × 256 + 96 = 60000.
    for (int at : {sof + 5, sof + 7}) { // height, then width, big-endian
        bomb[at] = char(0xEA);
        bomb[at + 1] = char(0x60);
    }
    writeBytes(path("bomb.jpg"), bomb);

    // BMP headers are plain numbers: one of 0 × 0 and one of 100000 × 100000 pixels.
    auto bmp = [](int32_t w, int32_t h) {
        // 54 bytes are the 14-byte file header and the 40-byte info header, with no pixel data
        // behind them.
        QByteArray b(54, '\0');
        auto le32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff); };
        b[0] = 'B'; b[1] = 'M';
        // In order: file size, start of the pixels, info header size, width and height, all
        // little-endian. The plane count and the 24 bits per pixel below fit in their low bytes.
        le32(2, 54); le32(10, 54); le32(14, 40); le32(18, uint32_t(w)); le32(22, uint32_t(h));
        b[26] = 1; b[28] = 24;
        return b;
    };
    writeBytes(path("zero.bmp"), bmp(0, 0));
    writeBytes(path("huge.bmp"), bmp(100000, 100000));
    writeBytes(path("text.jpg"), "this is not a picture\n");
    writeBytes(path("empty.png"), {});
    // A folder with a picture's extension exists but cannot be read as a file, so it must report
    // the same problem as a missing one.
    QDir(dir.path()).mkdir("folder.jpg");

    struct Case { const char* name; ImageFileProblem problem; };
    const Case cases[] = {
        {"text.jpg", ImageFileProblem::NotAPicture}, {"empty.png", ImageFileProblem::NotAPicture},
        {"truncated.jpg", ImageFileProblem::Damaged}, {"zero.bmp", ImageFileProblem::Damaged},
        {"bomb.jpg", ImageFileProblem::TooLarge},
        {"huge.bmp", ImageFileProblem::Damaged}, // the BMP decoder's own size check refuses it first
        {"missing.jpg", ImageFileProblem::Unreadable}, {"folder.jpg", ImageFileProblem::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFileContents got = readImageFileContents(path(c.name));
        EXPECT_FALSE(got.image);
        EXPECT_EQ(got.problem, c.problem) << got.error.toStdString();
        EXPECT_FALSE(got.error.isEmpty());
        QString why;
        // The short form gives no problem code, so the message is all its callers have to go on.
        EXPECT_FALSE(readImageFile(path(c.name), &why));
        EXPECT_FALSE(why.isEmpty());
    }
    // The undamaged original still reads.
    EXPECT_TRUE(readImageFile(good));
}

TEST_F(ImageFileTest, EveryCommonJpegKindReadsAsTheGeneralReaderDecodesIt)
{
    // Odd sizes leave part-filled blocks at the right and bottom edges.
    struct Case { const char* name; JpegLayout layout; };
    // Fields left out keep the defaults of JpegLayout. The last case has 1 + 63 × (1 + 5) = 379
    // scans, so it also shows that a file with many scans is still accepted.
    const Case cases[] = {
        {"420", {}},
        {"444", {JCS_YCbCr, 1, 1}},
        {"422", {JCS_YCbCr, 2, 1}},
        {"440", {JCS_YCbCr, 1, 2}},
        {"grey", {JCS_GRAYSCALE}},
        {"rgb", {JCS_RGB, 1, 1}},
        {"progressive", {JCS_YCbCr, 2, 2, true}},
        {"restarts", {JCS_YCbCr, 2, 2, false, 1}},
        {"379 scans", {JCS_GRAYSCALE, 1, 1, false, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.jpg").arg(c.name));
        // With 2 × 2 sampling the coded units are 16 × 16 pixels: 67 leaves 3 columns over and 45
        // leaves 13 rows.
        writeBytes(file, jpegFixture(67, 45, c.layout));
        int w = 0, h = 0;
        const std::vector<uint8_t> expected = referenceArgb(file, w, h);
        // Stops here if the reference read failed, since `expected` would be empty and the
        // comparison below would then pass without checking anything.
        ASSERT_EQ(QSize(w, h), QSize(67, 45));
        ImageFileContents got = readImageFileContents(file);
        ASSERT_TRUE(got.image) << got.error.toStdString();
        ASSERT_EQ(QSize(got.image->pixelWidth(), got.image->pixelHeight()), QSize(w, h));
        // No tolerance: all 67 × 45 × 4 = 12060 bytes must match. The size check before it keeps
        // memcmp inside both buffers.
        EXPECT_EQ(std::memcmp(got.image->data(), expected.data(), expected.size()), 0);
        EXPECT_EQ(got.image->properties().value("ColorModel").toString(), c.layout.space == JCS_GRAYSCALE ? "Gray" : "RGB");

        // Read while scaled down, band by band, it is the same picture averaged.
        ImageFileReadOptions options;
        // The picture has 3015 pixels, so this limit forces the scaling path for each layout.
        options.maxPixels = 600;
        ImageFileContents scaled = readImageFileContents(file, options);
        ASSERT_TRUE(scaled.image) << scaled.error.toStdString();
        EXPECT_LT(double(scaled.image->pixelWidth()) * scaled.image->pixelHeight(), 600.0);
    }

    // CMYK files are left to the general reader, which still opens them.
    const QString cmyk = path("cmyk.jpg");
    // Only the size is checked for CMYK, not the converted colours.
    writeBytes(cmyk, jpegFixture(67, 45, {JCS_CMYK, 1, 1}));
    ImageFileContents got = readImageFileContents(cmyk);
    ASSERT_TRUE(got.image) << got.error.toStdString();
    EXPECT_EQ(QSize(got.image->pixelWidth(), got.image->pixelHeight()), QSize(67, 45));
}

TEST_F(ImageFileTest, DamagedJpegDataIsRefusedNotFilledIn)
{
    // libjpeg goes on past bad data with made-up grey rows; the reader refuses the file instead.
    const QByteArray good = jpegFixture(96, 64, {});
    // FF DA starts the scan, and the default layout writes a single one. Measuring the damage from
    // here keeps the headers whole.
    const int scan = good.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    QByteArray corrupt = good;
    // A marker no scan may hold, in the middle of the entropy-coded data.
    corrupt[scan + (good.size() - scan) / 2] = char(0xFF);
    corrupt[scan + (good.size() - scan) / 2 + 1] = char(0xC4);
    // Cut at the same midpoint, so the headers and the first half of the data are good and a
    // decoder has already produced rows when it runs out.
    QByteArray cut = good.left(scan + (good.size() - scan) / 2);
    // A valid progressive file of 568 scans, past the limit of what any encoder writes: each scan
    // decodes the whole picture again.
    const QByteArray scans = jpegFixture(96, 64, {JCS_GRAYSCALE, 1, 1, false, 0, 8});
    struct Case { const char* name; QByteArray bytes; const char* reason; };
    for (const Case& c : {Case{"corrupt.jpg", corrupt, ""}, Case{"cut.jpg", cut, ""}, Case{"scans.jpg", scans, "scans"}}) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), c.bytes);
        ImageFileContents got = readImageFileContents(path(c.name));
        EXPECT_FALSE(got.image);
        EXPECT_EQ(got.problem, ImageFileProblem::Damaged);
        EXPECT_FALSE(got.error.isEmpty());
        // All three cases share the problem code Damaged, so it takes the message to show that
        // scans.jpg was refused for its number of scans.
        EXPECT_TRUE(got.error.contains(c.reason)) << got.error.toStdString();
    }
}

TEST_F(ImageFileTest, JpegMetadataOfAllFourKindsIsWrittenBack)
{
    const QString source = path("meta.jpg");
    const QByteArray icc = tinyIccProfile();
    writeMetadataFixture(source, icc);

    ImageFileContents opened = readImageFileContents(source);
    ASSERT_TRUE(opened.image) << opened.error.toStdString();
    // A copy, edited below and handed to writeImageFile, while the picture's own properties stay
    // as read.
    QVariantMap props = opened.image->properties();
    EXPECT_EQ(props.value("{TIFF}").toMap().value("Make").toString(), "Lumivane Test Camera");
    EXPECT_DOUBLE_EQ(props.value("{Exif}").toMap().value("ExposureTime").toDouble(), 0.004);
    EXPECT_EQ(props.value("{IPTC}").toMap().value("Keywords").toList().size(), 2);
    EXPECT_TRUE(props.value("XMPPacket").toString().contains("A. Photographer"));
    EXPECT_EQ(props.value("ICCProfile").toByteArray(), icc);

    // What opening a picture does to the properties: the pixels are upright now, so the
    // orientation entries go, and the software is named.
    props.remove("Orientation");
    // toMap() also returns a copy, so the edited map has to be put back under "{TIFF}" or the
    // changes would be lost.
    QVariantMap tiff = props.value("{TIFF}").toMap();
    tiff.remove("Orientation");
    tiff["Software"] = "Lumivane 1.0";
    props["{TIFF}"] = tiff;

    const QString saved = path("saved.jpg");
    QString why;
    ASSERT_TRUE(writeImageFile(*opened.image, saved, opened.typeIdentifier, props, {}, &why)) << why.toStdString();

    // Checked with exiv2 and not with our own reader, so that a mistake made the same way in
    // reading and writing still shows.
    auto image = Exiv2::ImageFactory::open(saved.toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    auto tag = [&](const char* key) {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string("<none>") : it->toString();
    };
    EXPECT_EQ(tag("Exif.Image.Make"), "Lumivane Test Camera");
    EXPECT_EQ(tag("Exif.Image.Software"), "Lumivane 1.0");
    EXPECT_EQ(tag("Exif.Image.Orientation"), "<none>");
    EXPECT_EQ(tag("Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(tag("Exif.Photo.ExposureTime"), "1/250");
    EXPECT_EQ(tag("Exif.Photo.PixelXDimension"), "30"); // the upright width
    EXPECT_EQ(tag("Exif.GPSInfo.GPSLatitudeRef"), "N");
    const Exiv2::IptcData& iptc = image->iptcData();
    int keywords = 0;
    for (const auto& d : iptc) keywords += d.key() == "Iptc.Application2.Keywords";
    EXPECT_EQ(keywords, 2);
    EXPECT_EQ(iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"))->toString(), "Boats at dusk");
    const Exiv2::XmpData& xmp = image->xmpData();
    // Must be a fatal assertion, because the next line dereferences the iterator.
    ASSERT_NE(xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator")), xmp.end());
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator"))->toString(), "A. Photographer");
    // A leftover XMP orientation would turn the upright picture again in other programs.
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")), xmp.end());
    ASSERT_TRUE(image->iccProfileDefined());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), int(image->iccProfile()->size_)), icc);

    // And the saved file opens upright, without turning again.
    ImagePtr again = readImageFile(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelWidth(), 30);
    EXPECT_EQ(again->pixelHeight(), 40);
}

TEST_F(ImageFileTest, EveryTypeThatHoldsMetadataKeepsItWholeForTwoReaders)
{
    const QString source = path("meta.jpg");
    const QByteArray icc = textIccProfile();
    writeMetadataFixture(source, icc, 64, 48); // JPEG 2000 wants 32 pixels a side
    ImageFileContents opened = readImageFileContents(source);
    ASSERT_TRUE(opened.image) << opened.error.toStdString();
    // The length is explicit because the text holds zero bytes: 8 for the character code and 13
    // for the words make 21.
    const QByteArray comment = QByteArray("ASCII\0\0\0Boats at dusk", 21);
    const QByteArray method = QByteArray("ASCII\0\0\0GPS", 11);
    ASSERT_EQ(opened.image->properties().value("{Exif}").toMap().value("UserComment").toByteArray(), comment);

    struct Case {
        const char* type;
        const char* extension;
        // Whether OpenImageIO is expected to report these entries for the type. False skips the
        // check and does not demand that they be absent.
        bool secondReaderHasIptc, secondReaderHasExif;
    };
    for (const Case& c : {Case{"public.jpeg", "jpg", true, true}, Case{"public.tiff", "tif", true, true},
                          Case{"public.png", "png", false, true}, Case{"public.jpeg-2000", "jp2", false, false}}) {
        SCOPED_TRACE(c.type);
        const QString saved = path(QStringLiteral("saved.") + c.extension);
        QString why;
        ASSERT_TRUE(writeImageFile(*opened.image, saved, c.type, opened.image->properties(), {}, &why)) << why.toStdString();

        // exiv2 reads every kind back, the comment tags byte for byte.
        auto image = Exiv2::ImageFactory::open(saved.toStdString());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        EXPECT_EQ(exifBytes(exif, "Exif.Photo.UserComment"), comment);
        EXPECT_EQ(exifBytes(exif, "Exif.GPSInfo.GPSProcessingMethod"), method);
        // 20 characters and the terminating zero that EXIF text is stored with.
        EXPECT_EQ(exifBytes(exif, "Exif.Image.Make"), QByteArray("Lumivane Test Camera", 21));
        int keywords = 0;
        for (const auto& d : image->iptcData()) keywords += d.key() == "Iptc.Application2.Keywords";
        EXPECT_EQ(keywords, 2);
        EXPECT_NE(image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator")), image->xmpData().end());
        ASSERT_TRUE(image->iccProfileDefined());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), int(image->iccProfile()->size_)), icc);

        // A second reader, on the formats' own libraries, takes what it knows of the same file.
        auto in = OIIO::ImageInput::open(saved.toStdString());
        ASSERT_TRUE(in);
        const OIIO::ImageSpec& spec = in->spec();
        const OIIO::ParamValue* profile = spec.find_attribute("ICCProfile");
        ASSERT_NE(profile, nullptr);
        // The attribute is an array of bytes, so the size of its type is the length of the
        // profile.
        EXPECT_EQ(QByteArray(static_cast<const char*>(profile->data()), int(profile->type().size())), icc);
        if (c.secondReaderHasExif) {
            EXPECT_EQ(spec.get_string_attribute("Make"), "Lumivane Test Camera");
            EXPECT_EQ(spec.get_string_attribute("Artist"), "A. Photographer"); // from the XMP
        }
        // OpenImageIO joins repeated keywords into one string with "; ", so both records and their
        // order are checked at once.
        if (c.secondReaderHasIptc) EXPECT_EQ(spec.get_string_attribute("Keywords"), "harbour; dusk");
        in->close();
    }
}

TEST_F(ImageFileTest, EveryWritableTypeKeepsThePixels)
{
    // A colour ramp (JPEG 2000 needs 32 pixels a side) whose first pixel is half transparent.
    const int w = 40, h = 32, n = w * h;
    std::vector<uint8_t> px(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        // The ramp stays within a byte: red 40 to 196, green 200 down to 45, blue 60 to 200. With
        // alpha at 255 no colour exceeds it, as premultiplied pixels require.
        const int x = i % w, y = i / w;
        px[i * 4] = 255;
        px[i * 4 + 1] = uint8_t(40 + x * 4);
        px[i * 4 + 2] = uint8_t(200 - y * 5);
        px[i * 4 + 3] = uint8_t(60 + (x + y) * 2);
    }
    // Each colour is scaled by 128 / 255: 200 gives about 100, 100 about 50 and 50 about 25.
    px[0] = 128; px[1] = 100; px[2] = 50; px[3] = 25; // premultiplied (200, 100, 50) at half alpha
    ImagePtr img = Image::fromPixels(px, w, h);
    // The exact count makes a newly added type fail here until its tolerance and its handling of
    // alpha below have been considered.
    ASSERT_EQ(writableImageFileTypes().size(), 6u);
    for (const ImageFileType& type : writableImageFileTypes()) {
        SCOPED_TRACE(type.identifier.toStdString());
        const QString file = path("ramp." + type.extension);
        QString why;
        ASSERT_TRUE(writeImageFile(*img, file, type.identifier, {}, {1.0}, &why)) << why.toStdString();
        ImageFileContents back = readImageFileContents(file);
        ASSERT_TRUE(back.image) << back.error.toStdString();
        EXPECT_EQ(back.typeIdentifier, type.identifier);
        ASSERT_EQ(back.image->pixelWidth(), w);
        ASSERT_EQ(back.image->pixelHeight(), h);
        const uint8_t* got = back.image->data();
        if (type.identifier == "public.jpeg") {
            double sum = 0;
            // JPEG is judged on its average error. The first two rows are left out because the odd
            // first pixel disturbs its surroundings; the other 1200 pixels give 3600 samples,
            // whose differences must add up to less than 14400.
            for (int i = w * 2; i < n; ++i)
                for (int c = 1; c < 4; ++c) sum += std::abs(got[i * 4 + c] - px[i * 4 + c]);
            EXPECT_LT(sum / (3.0 * (n - w * 2)), 4.0);
        } else {
            // OpenEXR may be off by 2 from conversion; the other types in this branch, JPEG 2000
            // among them, must return identical bytes.
            const int tolerance = type.identifier == "com.ilm.openexr-image" ? 2 : 0;
            int worst = 0;
            // Starts at 1 because the half-transparent first pixel depends on whether the type
            // keeps alpha, and is tested on its own below.
            for (int i = 1; i < n; ++i)
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(got[i * 4 + c] - px[i * 4 + c]));
            EXPECT_LE(worst, tolerance);
        }
        if (type.identifier == "public.jpeg" || type.identifier == "com.microsoft.bmp" ||
            type.identifier == "public.jpeg-2000") {
            EXPECT_EQ(got[0], 255); // no alpha: the picture over black
        } else {
            // The small margin covers rounding when colours are divided by alpha and multiplied
            // again.
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], px[c], 2) << "channel " << c;
        }
    }
}

TEST_F(ImageFileTest, WritingReplacesTheTargetOnlyWhenItSucceeds)
{
    const QString target = path("keep.jpg");
    writeFixture(target, 8, 8, [](int, int) { return std::array<uint8_t, 3>{1, 2, 3}; });
    const QByteArray before = readBytes(target);
    // 4 × 4 pixels of four bytes, all 255: opaque white.
    ImagePtr img = Image::fromPixels(std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4);
    QString why;
    // imageFileTypeForPath knows this type, yet it cannot be written, so the call must fail before
    // it touches the existing target.
    EXPECT_FALSE(writeImageFile(*img, target, "public.camera-raw-image", {}, {}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(writeImageFile(*img, path("no/such/folder/x.jpg"), "public.jpeg", {}, {}, &why));
    // Compared byte for byte after both failed writes, and before the successful one that replaces
    // the file.
    EXPECT_EQ(readBytes(target), before);

    // The type argument decides the format, not the extension: PNG data goes into a file named
    // keep.jpg.
    ASSERT_TRUE(writeImageFile(*img, target, "public.png", {}, {}, &why)) << why.toStdString();
    EXPECT_NE(readBytes(target), before);
    EXPECT_EQ(readImageFileContents(target).typeIdentifier, "public.png"); // found by content
    // Only the target is left: no temporary files beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.jpg"});
}

TEST_F(ImageFileTest, JpegQualityOptionChangesTheFile)
{
    // Noise is the content that low quality throws away most of, so the two sizes differ clearly;
    // a flat picture would hardly change.
    std::vector<uint8_t> px(64 * 64 * 4);
    uint32_t seed = 3;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        px[i] = i % 4 == 0 ? 255 : uint8_t(seed >> 24);
    }
    ImagePtr img = Image::fromPixels(px, 64, 64);
    ASSERT_TRUE(writeImageFile(*img, path("low.jpg"), "public.jpeg", {}, {0.1}));
    ASSERT_TRUE(writeImageFile(*img, path("high.jpg"), "public.jpeg", {}, {1.0}));
    // The low-quality file must be less than half the size of the other, so a quality option that
    // is ignored cannot pass.
    EXPECT_LT(QFileInfo(path("low.jpg")).size() * 2, QFileInfo(path("high.jpg")).size());
}

TEST_F(ImageFileTest, ALargePictureIsScaledWhileReadAndCanBeCalledOff)
{
    const QString file = path("wide.jpg");
    writeFixture(file, 300, 100, [](int x, int) { return std::array<uint8_t, 3>{uint8_t(x < 150 ? 250 : 10), 60, 60}; }, 6);
    // A probe reports the stored size, not the upright one, and returns no picture.
    ImageFileContents header = probeImageFile(file);
    EXPECT_EQ(header.problem, ImageFileProblem::None);
    EXPECT_EQ(QSize(header.storedWidth, header.storedHeight), QSize(300, 100));
    EXPECT_FALSE(header.image);

    ImageFileReadOptions options;
    options.maxPixels = 7500; // the long side becomes floor(sqrt(3 × 7500)) − 1 = 149
    ImageFileContents scaled = readImageFileContents(file, options);
    ASSERT_TRUE(scaled.image) << scaled.error.toStdString();
    // Scaled to 149 × 49, then turned upright (orientation 6): the red half is on top.
    EXPECT_EQ(QSize(scaled.image->pixelWidth(), scaled.image->pixelHeight()), QSize(49, 149));
    // The colours meet near row 74 of 149, so rows 20 and 130 lie well away from the blended edge;
    // column 24 is the middle of 49.
    EXPECT_TRUE(isRed(*scaled.image, 24, 20));
    EXPECT_FALSE(isRed(*scaled.image, 24, 130));
    EXPECT_EQ(scaled.image->properties().value("{TIFF}").toMap().value("Orientation").toInt(), 6);

    std::atomic<bool> cancelled{true};
    // The options hold only a pointer, so the flag must outlive the read. It is set before the
    // call, which makes the outcome independent of timing.
    options.cancelled = &cancelled;
    ImageFileContents stopped = readImageFileContents(file, options);
    EXPECT_FALSE(stopped.image);
    EXPECT_EQ(stopped.problem, ImageFileProblem::Cancelled);
}

TEST(ImageFileTypes, ExtensionsNameTheirTypes)
{
    // Upper-case extensions count the same as lower-case ones.
    EXPECT_EQ(imageFileTypeForPath("/a/Photo.JPG"), "public.jpeg");
    EXPECT_EQ(imageFileTypeForPath("b.tif"), "public.tiff");
    EXPECT_EQ(imageFileTypeForPath("c.cr2"), "public.camera-raw-image");
    EXPECT_EQ(imageFileTypeForPath("d.gif"), "");
}

} // namespace

#pragma GCC diagnostic pop
