#pragma once
// Picture files made byte by byte, so that a header can claim what no writer would make: sizes,
// tiles, strips and channel counts far beyond the data behind them.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace HostileFiles {

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xffffffffu;
    for (char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void appendBigEndian(QByteArray& b, quint32 v)
{
    for (int shift : {24, 16, 8, 0}) b += char(v >> shift);
}

inline void appendPngChunk(QByteArray& png, const QByteArray& typeAndData)
{
    appendBigEndian(png, quint32(typeAndData.size() - 4));
    png += typeAndData;
    appendBigEndian(png, crc32(typeAndData));
}

// A PNG whose header claims `w` × `h` pixels of 8-bit RGB, with no pixel data behind it (its one
// data chunk holds an empty stream).
inline QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBigEndian(ihdr, w);
    appendBigEndian(ihdr, h);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    appendPngChunk(b, ihdr);
    appendPngChunk(b, QByteArray("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));
    appendPngChunk(b, "IEND");
    return b;
}

// One directory entry of a little-endian TIFF: SHORT (3) or LONG (4) values. The value
// kDataOffset stands for where `data` lands in the file.
struct TiffEntry {
    quint16 tag;
    quint16 type;
    std::vector<quint32> values;
};
constexpr quint32 kDataOffset = 0xffffffffu;

inline QByteArray tiffFile(std::vector<TiffEntry> entries, const QByteArray& data)
{
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    auto le = [](QByteArray& b, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += char(v >> (8 * i));
    };
    const quint32 ifdSize = 2 + 12 * quint32(entries.size()) + 4;
    quint32 extraSize = 0;
    for (const TiffEntry& e : entries) {
        const quint32 size = quint32(e.values.size()) * (e.type == 3 ? 2 : 4);
        if (size > 4) extraSize += size;
    }
    const quint32 dataOffset = 8 + ifdSize + extraSize;
    QByteArray out("II*\0", 4), extra;
    le(out, 8, 4);
    le(out, quint32(entries.size()), 2);
    for (const TiffEntry& e : entries) {
        const int width = e.type == 3 ? 2 : 4;
        QByteArray values;
        for (quint32 v : e.values) le(values, v == kDataOffset ? dataOffset : v, width);
        le(out, e.tag, 2);
        le(out, e.type, 2);
        le(out, quint32(e.values.size()), 4);
        if (values.size() <= 4) {
            out += values + QByteArray(4 - values.size(), '\0');
        } else {
            le(out, 8 + ifdSize + quint32(extra.size()), 4);
            extra += values;
        }
    }
    le(out, 0, 4);
    return out + extra + data;
}

// A 4096 × 16 grey picture of 16-bit samples in one tile 65,536 rows high.
inline QByteArray tiffWithTallTiles()
{
    return tiffFile({{256, 3, {4096}}, {257, 3, {16}}, {258, 3, {16}}, {259, 3, {1}}, {262, 3, {1}},
                     {277, 3, {1}}, {322, 3, {4096}}, {323, 4, {65536}}, {324, 4, {kDataOffset}}, {325, 4, {64}}},
                    QByteArray(64, '\x10'));
}

// 60000 × 6000 pixels of 64 channels in one strip, from 64 bytes of data.
inline QByteArray tiffWithManyChannels()
{
    return tiffFile({{256, 3, {60000}}, {257, 3, {6000}}, {258, 3, std::vector<quint32>(64, 8)}, {259, 3, {1}},
                     {262, 3, {1}}, {273, 4, {kDataOffset}}, {277, 3, {64}}, {278, 3, {6000}}, {279, 4, {64}},
                     {338, 3, std::vector<quint32>(63, 0)}},
                    QByteArray(64, '\x10'));
}

// A w × h picture of 8-bit grey with unassociated alpha, stored white-is-zero, deflated and
// interleaved in one strip: grey (x × 3) mod 256, alpha 255 but for every fourth column (0) and
// every fourth row (128).
inline QByteArray tiffGreyAlphaWhiteIsZero(int w, int h)
{
    QByteArray samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            samples += char((x * 3) & 0xff);
            samples += char(x % 4 == 1 ? 0 : y % 4 == 2 ? 128 : 255);
        }
    // qCompress puts the length in front of a zlib stream, which is what the file holds.
    const QByteArray deflated = qCompress(samples).mid(4);
    return tiffFile({{256, 3, {quint32(w)}}, {257, 3, {quint32(h)}}, {258, 3, {8, 8}}, {259, 3, {8}}, {262, 3, {0}},
                     {273, 4, {kDataOffset}}, {277, 3, {2}}, {278, 3, {quint32(h)}}, {279, 4, {quint32(deflated.size())}},
                     {284, 3, {1}}, {338, 3, {2}}},
                    deflated);
}

// A 64 × 64 RGB picture in one deflated strip whose RowsPerStrip claims 1.2 billion rows.
inline QByteArray tiffClaimingBillionsOfRowsPerStrip()
{
    const QByteArray deflated = qCompress(QByteArray(64 * 64 * 3, '\x40')).mid(4);
    return tiffFile({{256, 3, {64}}, {257, 3, {64}}, {258, 3, {8, 8, 8}}, {259, 3, {8}}, {262, 3, {2}},
                     {273, 4, {kDataOffset}}, {277, 3, {3}}, {278, 4, {1200000000}}, {279, 4, {quint32(deflated.size())}}},
                    deflated);
}

// The markers of a JPEG with `scans` scans of a few bytes each (no valid picture: only the count
// matters to a reader that refuses more scans than pictures have).
inline QByteArray jpegWithScans(int scans)
{
    QByteArray b("\xFF\xD8", 2);
    for (int i = 0; i < scans; ++i) {
        b += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
        b += QByteArray("\x12\x34\xFF\x00\x56", 5);
    }
    return b + QByteArray("\xFF\xD9", 2);
}

// An 8 × 8 grey PNG (value 90) carrying an EXIF block of `exifBytes` bytes: one image description.
inline QByteArray pngWithExif(quint32 exifBytes)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBigEndian(ihdr, 8);
    appendBigEndian(ihdr, 8);
    ihdr += QByteArray("\x08\x00\x00\x00\x00", 5);
    appendPngChunk(b, ihdr);
    QByteArray exif("eXIfII*\0\x08\0\0\0\x01\0\x0e\x01\x02\0", 18);
    for (quint32 v : {exifBytes, 26u, 0u})
        for (int i = 0; i < 4; ++i) exif += char(v >> (8 * i));
    exif += QByteArray(qsizetype(exifBytes) - 1, 'x') + '\0';
    appendPngChunk(b, exif);
    QByteArray rows;
    for (int y = 0; y < 8; ++y) rows += QByteArray(1, '\0') + QByteArray(8, char(90));
    appendPngChunk(b, "IDAT" + qCompress(rows).mid(4));
    appendPngChunk(b, "IEND");
    return b;
}

// The header of a single-part OpenEXR file of three half-float channels claiming `w` × `h` pixels
// (compression: 0 none, 3 zip, 6 B44, ...; tiles of `tile` × `tile` when `tile` is set), followed
// by `offsets` zero chunk offsets and nothing else.
inline QByteArray exrHeaderOnly(qint32 w, qint32 h, quint8 compression, quint32 tile = 0, int offsets = 1)
{
    auto le32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
    };
    QByteArray b("\x76\x2f\x31\x01", 4);
    le32(b, 2 | (tile ? 0x200 : 0));
    auto attribute = [&](const char* name, const char* type, const QByteArray& value) {
        b += QByteArray(name) + '\0' + QByteArray(type) + '\0';
        le32(b, quint32(value.size()));
        b += value;
    };
    QByteArray channels;
    for (const char* name : {"B", "G", "R"}) {
        channels += QByteArray(name) + '\0';
        for (quint32 v : {1u, 0u, 1u, 1u}) le32(channels, v); // half; linear flag and padding; sampling
    }
    channels += '\0';
    QByteArray window;
    for (qint32 v : {0, 0, w - 1, h - 1}) le32(window, quint32(v));
    QByteArray one;
    le32(one, 0x3f800000u);
    attribute("channels", "chlist", channels);
    attribute("compression", "compression", QByteArray(1, char(compression)));
    attribute("dataWindow", "box2i", window);
    attribute("displayWindow", "box2i", window);
    attribute("lineOrder", "lineOrder", QByteArray(1, '\0'));
    attribute("pixelAspectRatio", "float", one);
    attribute("screenWindowCenter", "v2f", QByteArray(8, '\0'));
    attribute("screenWindowWidth", "float", one);
    if (tile) {
        QByteArray t;
        le32(t, tile);
        le32(t, tile);
        attribute("tiles", "tiledesc", t + '\0');
    }
    return b + '\0' + QByteArray(8 * offsets, '\0');
}

} // namespace HostileFiles
