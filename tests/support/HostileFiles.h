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

} // namespace HostileFiles
