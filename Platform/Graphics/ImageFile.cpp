#include "Graphics/ImageFile.h"
#include "Graphics/BitmapContext.h"
#include "Graphics/ImageFileMetadata.h"
#include "Graphics/ImageScaleDown.h"
#include "Graphics/JpegDecoder.h"
#include "Graphics/JpegEncoder.h"
#include "Graphics/PixelBuffer.h"
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace OIIO;

namespace {

struct TypeEntry {
    ImageFileType type;
    const char* oiioFormat;
    QStringList extensions;
};

const std::vector<TypeEntry>& typeTable()
{
    static const std::vector<TypeEntry> table = {
        {{"public.jpeg", "JPEG", "jpg", true}, "jpeg", {"jpg", "jpeg"}},
        {{"public.tiff", "TIFF", "tiff", true}, "tiff", {"tiff", "tif"}},
        {{"public.png", "PNG", "png", true}, "png", {"png"}},
        {{"com.microsoft.bmp", "BMP", "bmp", true}, "bmp", {"bmp"}},
        {{"public.jpeg-2000", "JPEG 2000", "jp2", true}, "jpeg2000", {"jp2"}},
        {{"com.ilm.openexr-image", "OpenEXR", "exr", true}, "openexr", {"exr"}},
        {{"public.camera-raw-image", "Camera Raw", "dng", false}, "raw",
         {"nef", "crw", "cr2", "nrw", "orf", "raw", "rw2", "ptx", "3fr", "erf", "raf", "rwl", "dng", "mrw", "mos",
          "arw", "srf", "sr2", "pef"}},
    };
    return table;
}

const TypeEntry* entryForIdentifier(const QString& identifier)
{
    for (const TypeEntry& e : typeTable())
        if (e.type.identifier == identifier) return &e;
    return nullptr;
}

float srgbFromLinear(float v)
{
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float linearFromSrgb(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

uint8_t byteOf(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool isLinear(const ImageSpec& spec, const std::string& format)
{
    std::string cs = spec.get_string_attribute("oiio:ColorSpace");
    std::transform(cs.begin(), cs.end(), cs.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (cs.empty()) return format == "openexr";
    return cs.find("linear") != std::string::npos || cs.rfind("lin_", 0) == 0;
}

// Opens `path` with the first of our readers that recognises its contents, the one its extension
// names tried first. Only the types the editor handles get to parse the file: OpenImageIO knows
// many more (movies among them), and none of those should see files dropped on the editor.
std::unique_ptr<ImageInput> openKnownReader(const QString& path, ImageFileContents& out, Filesystem::IOProxy* proxy)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    std::vector<const TypeEntry*> order;
    for (const TypeEntry& e : typeTable())
        if (e.extensions.contains(ext)) order.push_back(&e);
    for (const TypeEntry& e : typeTable())
        if (std::find(order.begin(), order.end(), &e) == order.end()) order.push_back(&e);

    const std::string file = path.toStdString();
    ImageSpec config;
    config.attribute("raw:ColorSpace", "sRGB");
    // The file's bytes with parts left out (see FileStructure), read in their place.
    if (proxy) config.attribute("oiio:ioproxy", TypeDesc::PTR, &proxy);
    for (const TypeEntry* e : order) {
        auto in = ImageInput::create(e->oiioFormat);
        if (!in) {
            (void)OIIO::geterror();
            continue;
        }
        if (!in->valid_file(file)) {
            (void)in->geterror();
            continue;
        }
        ImageSpec spec;
        if (!in->open(file, spec, config)) {
            out.problem = ImageFileProblem::Damaged;
            out.error = QString::fromStdString(in->geterror());
            if (out.error.isEmpty()) out.error = QStringLiteral("the picture cannot be decoded");
            return nullptr;
        }
        out.typeIdentifier = e->type.identifier;
        return in;
    }
    out.problem = ImageFileProblem::NotAPicture;
    out.error = QStringLiteral("not a picture file of a known type");
    return nullptr;
}

QVariantMap propertiesFromSpec(const ImageSpec& spec, int orientation, bool hasAlpha)
{
    QVariantMap p;
    p["PixelWidth"] = spec.width;
    p["PixelHeight"] = spec.height;
    p["Depth"] = int(spec.format.size() * 8);
    p["ColorModel"] = spec.nchannels >= 3 ? QStringLiteral("RGB") : QStringLiteral("Gray");
    p["HasAlpha"] = hasAlpha;
    if (orientation > 0) p["Orientation"] = orientation;
    const float xres = spec.get_float_attribute("XResolution", 0), yres = spec.get_float_attribute("YResolution", 0);
    if (xres > 0 && yres > 0) {
        const std::string unit = spec.get_string_attribute("ResolutionUnit", "in");
        const double toInch = unit == "cm" ? 2.54 : 1.0;
        if (unit == "in" || unit == "inch" || unit == "cm") {
            p["DPIWidth"] = xres * toInch;
            p["DPIHeight"] = yres * toInch;
        }
    }
    return p;
}

// The pixel (sx, sy) of the stored picture that lands at (ox, oy) once it is upright.
inline void storedPixelFor(int orientation, int w, int h, int ox, int oy, int& sx, int& sy)
{
    switch (orientation) {
    case 2: sx = w - 1 - ox; sy = oy; break;
    case 3: sx = w - 1 - ox; sy = h - 1 - oy; break;
    case 4: sx = ox; sy = h - 1 - oy; break;
    case 5: sx = oy; sy = ox; break;
    case 6: sx = oy; sy = h - 1 - ox; break;
    case 7: sx = w - 1 - oy; sy = h - 1 - ox; break;
    case 8: sx = w - 1 - oy; sy = ox; break;
    default: sx = ox; sy = oy; break;
    }
}

std::vector<uint8_t> turnUpright(std::vector<uint8_t> px, int orientation, int w, int h, int& ow, int& oh)
{
    ow = w;
    oh = h;
    if (orientation < 2 || orientation > 8) return px;
    if (orientation >= 5) std::swap(ow, oh);
    std::vector<uint8_t> out(px.size());
    const uint32_t* s = reinterpret_cast<const uint32_t*>(px.data());
    uint32_t* d = reinterpret_cast<uint32_t*>(out.data());
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox) {
            int sx, sy;
            storedPixelFor(orientation, w, h, ox, oy, sx, sy);
            d[size_t(oy) * ow + ox] = s[size_t(sy) * w + sx];
        }
    return out;
}

} // namespace

const std::vector<ImageFileType>& imageFileTypes()
{
    static const std::vector<ImageFileType> types = [] {
        std::vector<ImageFileType> t;
        for (const TypeEntry& e : typeTable()) t.push_back(e.type);
        return t;
    }();
    return types;
}

std::vector<ImageFileType> writableImageFileTypes()
{
    std::vector<ImageFileType> t;
    for (const ImageFileType& type : imageFileTypes())
        if (type.writable) t.push_back(type);
    return t;
}

QString imageFileTypeForPath(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    for (const TypeEntry& e : typeTable())
        if (e.extensions.contains(ext)) return e.type.identifier;
    return {};
}

namespace {

// How a picture is read: bands of rows, the channels taken, and what that costs.
struct DecodePlan {
    int rows = 1;            // rows a band holds
    int channels = 1;        // channels read: colour and alpha, never more than four
    int alphaChannel = -1;   // among those, or −1
    bool bytes = false;      // 8-bit samples taken as they are, else through floats
    bool linear = false;
    QSize size;              // of the 8-bit result, scaled down when it is
    double bytesNeeded = 0;  // the memory the read takes at its peak, about
};

// Pictures whose samples fit in this are read in one call.
constexpr double kOneCallSampleBytes = 16.0 * 1024 * 1024;

double largestSampleSize(const ImageSpec& spec)
{
    double size = double(spec.format.size());
    for (const TypeDesc& t : spec.channelformats) size = std::max(size, double(t.size()));
    return std::max(1.0, size);
}

DecodePlan planDecode(const ImageSpec& spec, const std::string& format, double maxPixels)
{
    DecodePlan plan;
    const int w = spec.width, h = spec.height, nch = spec.nchannels;
    const double bps = largestSampleSize(spec);
    plan.linear = isLinear(spec, format);
    plan.bytes = spec.format == TypeDesc::UINT8 && spec.channelformats.empty() && !plan.linear;
    plan.channels = std::min(nch, 4);
    const int alpha = spec.alpha_channel >= 0 && spec.alpha_channel < nch ? spec.alpha_channel
                      : nch == 2                                          ? 1
                      : nch >= 4                                          ? 3
                                                                          : -1;
    plan.alphaChannel = alpha < plan.channels ? alpha : -1;
    const bool tiled = spec.tile_width > 0;
    plan.size = maxPixels > 0 && imageNeedsScaleDown(w, h, maxPixels) ? scaledDownImageSize(w, h, maxPixels) : QSize(w, h);
    // A band never holds more rows than the picture, whatever the tiles claim. Every call into the
    // reader library costs a fixed amount on top of the decoding (a large scratch allocation), so a
    // picture whose samples are small is taken in one call; large ones in bands of about 4 MB keep
    // the peak memory near the result's.
    const double sampleBytes = double(w) * double(h) * plan.channels * (plan.bytes ? 1.0 : 4.0);
    if (tiled)
        plan.rows = std::clamp(spec.tile_height, 1, h);
    else if (plan.size == QSize(w, h) && sampleBytes <= kOneCallSampleBytes)
        plan.rows = h;
    else
        plan.rows = int(std::clamp<int64_t>((int64_t(1) << 22) / (int64_t(w) * nch), 1, 64));

    // What the decoder holds besides our band: whole tiles or strips of every channel, or for some
    // formats the whole picture.
    const double pixels = double(w) * double(h);
    double chunk;
    if (tiled)
        chunk = double(spec.tile_width) * spec.tile_height * std::max(1, spec.tile_depth) * nch * bps;
    else if (format == "png")
        chunk = pixels * nch * bps;
    else if (format == "jpeg2000")
        chunk = pixels * nch * 4.0; // the codec's own 32-bit samples
    else if (format == "raw")
        chunk = pixels * 4 * 2.0; // the raw decoder's four 16-bit planes
    else if (format == "tiff")
        chunk = double(w) * std::clamp(spec.get_int_attribute("tiff:RowsPerStrip", h), 1, h) * nch * bps;
    else
        chunk = double(w) * std::min(h, 256) * nch * bps;
    const double band = double(w) * plan.rows * plan.channels * (plan.bytes ? 1.0 : 4.0);
    const double result = double(plan.size.width()) * plan.size.height() * 4.0;
    // The result and its upright copy.
    plan.bytesNeeded = chunk + band + 2 * result;
    return plan;
}

QString megabytes(double bytes)
{
    return QString::number(std::ceil(bytes / (1024.0 * 1024.0)), 'f', 0);
}

// Metadata blocks above this size are not read: parsing tens of megabytes of EXIF or XMP takes the
// readers many seconds and gigabytes, and no camera or editor writes such blocks.
constexpr qint64 kMaxMetadataBlockBytes = 4 * 1024 * 1024;
// A progressive JPEG decodes its whole picture once per scan; encoders write about ten.
constexpr int kMaxJpegScans = 500;

// What the file's own structure says before any reader sees it: whether a JPEG holds more scans
// than any picture needs, and for a PNG with metadata blocks too large to read, the file without
// them (read from memory in its place).
struct FileStructure {
    int jpegScans = 0;
    // An uncompressed BMP: the bytes its header says its pixels take, and the bytes the file has
    // for them.
    double bmpBytesClaimed = 0, bmpBytesHeld = 0;
    // A run-length encoded BMP: the first reader does not decode these and reads past its rows on
    // hostile ones, so they go to the fallback reader alone.
    bool bmpRunLength = false;
    // An OpenEXR file: the fewest bytes it can take for what its headers claim, and its size.
    double exrBytesNeeded = 0, exrBytesHeld = 0;
    QByteArray trimmed;
    std::unique_ptr<Filesystem::IOMemReader> proxy;
};

int jpegScanCount(const uchar* d, qint64 n)
{
    int scans = 0;
    qint64 at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return scans; // not a marker where one belongs: the reader will say so
        while (at + 1 < n && d[at + 1] == 0xFF) ++at;
        const uchar marker = d[at + 1];
        if (marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (at + 4 > n) break;
        at += 2 + ((qint64(d[at + 2]) << 8) | d[at + 3]);
        if (marker != 0xDA) continue;
        if (++scans > kMaxJpegScans) return scans;
        // The entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
        // Its 0xFF bytes are rare, so the search goes from one to the next.
        while (at + 1 < n) {
            const void* ff = std::memchr(d + at, 0xFF, size_t(n - 1 - at));
            if (!ff) {
                at = n - 1;
                break;
            }
            at = static_cast<const uchar*>(ff) - d;
            if (d[at + 1] != 0 && !(d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7)) break;
            ++at;
        }
    }
    return scans;
}

QByteArray pngWithoutLargeMetadata(const uchar* d, qint64 n)
{
    static const QSet<QByteArray> metadata = {"eXIf", "iTXt", "tEXt", "zTXt", "iCCP"};
    bool trimmed = false;
    QByteArray out(reinterpret_cast<const char*>(d), 8);
    qint64 at = 8;
    while (at + 12 <= n) {
        const qint64 length = (qint64(d[at]) << 24) | (qint64(d[at + 1]) << 16) | (qint64(d[at + 2]) << 8) | d[at + 3];
        const QByteArray type(reinterpret_cast<const char*>(d + at + 4), 4);
        const qint64 size = std::min(n - at, 12 + length);
        if (metadata.contains(type) && length > kMaxMetadataBlockBytes) trimmed = true;
        else out.append(reinterpret_cast<const char*>(d + at), size);
        at += size;
    }
    if (at < n) out.append(reinterpret_cast<const char*>(d + at), n - at);
    return trimmed ? out : QByteArray();
}

// The bytes an uncompressed BMP's pixels take, from its header, or 0 for BMPs that are run-length
// encoded (their size cannot be told from the header) or whose header is too short to say. The
// reader takes compressions it does not know for none.
double uncompressedBmpPixelBytes(const uchar* d, qint64 n, qint64& pixelsAt)
{
    auto le32 = [&](qint64 at) { return quint32(d[at]) | quint32(d[at + 1]) << 8 | quint32(d[at + 2]) << 16 | quint32(d[at + 3]) << 24; };
    if (n < 34 || le32(14) < 40) return 0;
    pixelsAt = le32(10);
    const double w = double(qint32(le32(18))), h = std::fabs(double(qint32(le32(22))));
    const int bitsPerPixel = d[28] | d[29] << 8;
    const quint32 compression = le32(30);
    if (compression == 1 || compression == 2) return 0;
    return std::ceil(std::max(0.0, w) * bitsPerPixel / 32.0) * 4.0 * h;
}

// The fewest bytes an OpenEXR file can take for what its headers claim: the chunk offset tables,
// and the pixels at the best ratio their compression can reach (constant pictures, generously
// rounded up). The reader sets aside buffers by the header's sizes before it reads a pixel, so a
// few hundred forged bytes could otherwise claim gigabytes. 0 when the headers cannot be read
// (the reader will say why).
double exrBytesNeeded(const uchar* d, qint64 n)
{
    auto le32 = [&](qint64 at) { return qint32(quint32(d[at]) | quint32(d[at + 1]) << 8 | quint32(d[at + 2]) << 16 | quint32(d[at + 3]) << 24); };
    if (n < 8) return 0;
    const quint32 flags = quint32(le32(4));
    const bool singleTiled = flags & 0x200, deepOnly = flags & 0x800, multiPart = flags & 0x1000;
    qint64 at = 8;
    // A null-terminated name starting at `at`, or an empty one past the end.
    auto readName = [&](QByteArray& name) {
        const qint64 start = at;
        while (at < n && d[at] != 0) ++at;
        if (at >= n) return false;
        name = QByteArray(reinterpret_cast<const char*>(d + start), int(at - start));
        ++at;
        return true;
    };
    double needed = 0;
    // One header, or a list of them ended by an empty one.
    for (bool more = true; more; more = multiPart) {
        if (multiPart && at < n && d[at] == 0) break;
        struct Channel { int bytes, xSampling, ySampling; };
        std::vector<Channel> channels;
        int compression = -1;
        qint64 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        qint64 tileW = 0, tileH = 0;
        int levelMode = 0, rounding = 0;
        QByteArray type;
        QByteArray name, attributeType;
        while (true) {
            if (!readName(name)) return 0;
            if (name.isEmpty()) break;
            if (!readName(attributeType) || at + 4 > n) return 0;
            const qint64 size = le32(at);
            at += 4;
            if (size < 0 || at + size > n) return 0;
            const qint64 value = at;
            at += size;
            if (name == "channels" && attributeType == "chlist") {
                qint64 c = value;
                while (c < value + size && d[c] != 0) {
                    while (c < value + size && d[c] != 0) ++c;
                    if (c + 17 > value + size) return 0;
                    const int pixelType = le32(c + 1);
                    channels.push_back({pixelType == 1 ? 2 : 4, le32(c + 9), le32(c + 13)});
                    c += 17;
                }
            } else if (name == "compression" && size >= 1) {
                compression = d[value];
            } else if (name == "dataWindow" && size >= 16) {
                x0 = le32(value), y0 = le32(value + 4), x1 = le32(value + 8), y1 = le32(value + 12);
            } else if (name == "tiles" && size >= 9) {
                tileW = quint32(le32(value)), tileH = quint32(le32(value + 4));
                levelMode = d[value + 8] & 0x0f, rounding = d[value + 8] >> 4;
            } else if (name == "type") {
                type = QByteArray(reinterpret_cast<const char*>(d + value), int(size));
            }
        }
        const double w = double(x1 - x0 + 1), h = double(y1 - y0 + 1);
        if (w <= 0 || h <= 0) return 0;
        const bool tiled = multiPart ? type.contains("tile") : singleTiled;
        const bool deep = multiPart ? type.startsWith("deep") : deepOnly;
        // Chunks: one per band of scan lines, or one per tile of every level.
        double chunks = 0;
        if (tiled) {
            if (tileW <= 0 || tileH <= 0) return 0;
            auto levels = [&](double side) {
                int count = 1;
                while (side > 1) {
                    side = rounding ? std::ceil(side / 2) : std::floor(side / 2);
                    ++count;
                }
                return count;
            };
            auto levelSide = [&](double side, int level) {
                const double scaled = side / std::ldexp(1.0, level);
                return std::max(1.0, rounding ? std::ceil(scaled) : std::floor(scaled));
            };
            const int xLevels = levelMode == 0 ? 1 : levelMode == 1 ? levels(std::max(w, h)) : levels(w);
            const int yLevels = levelMode == 0 ? 1 : levelMode == 1 ? xLevels : levels(h);
            for (int ly = 0; ly < yLevels; ++ly)
                for (int lx = 0; lx < xLevels; ++lx) {
                    if (levelMode == 1 && lx != ly) continue;
                    chunks += std::ceil(levelSide(w, lx) / double(tileW)) * std::ceil(levelSide(h, ly) / double(tileH));
                }
        } else {
            static const int linesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
            chunks = std::ceil(h / (compression >= 0 && compression < 10 ? linesPerChunk[compression] : 1));
        }
        needed += chunks * 8;
        if (deep) continue; // the samples per pixel are in the file, not the header
        // Uncompressed bytes per stored byte at best, by compression: none, run-length, the zip
        // family and PIZ, B44, B44A, and the DCT-based DWA (a constant block becomes two bytes
        // before zip). Unknown compressions are the reader's to refuse.
        static const double bestRatio[] = {1, 128, 2048, 2048, 2048, 2048, 4, 16, 131072, 131072};
        if (compression < 0 || compression >= 10) continue;
        double pixelBytes = 0;
        for (const Channel& c : channels) {
            if (c.xSampling <= 0 || c.ySampling <= 0) return 0;
            pixelBytes += std::ceil(w / c.xSampling) * std::ceil(h / c.ySampling) * c.bytes;
        }
        needed += pixelBytes / bestRatio[compression];
    }
    return needed;
}

QString tooManyJpegScans()
{
    return QStringLiteral("the JPEG file holds more than %1 scans of its picture; it is damaged or made to stall the reader")
        .arg(kMaxJpegScans);
}

// Reads the structure of JPEG, PNG, BMP and OpenEXR files; others need nothing here. A JPEG's
// scans are counted only with `countJpegScans`: counting goes through the whole file, which costs
// a page fault per 4 KB of it.
FileStructure inspectStructure(const QString& path, bool countJpegScans)
{
    FileStructure s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 8) return s;
    const qint64 n = f.size();
    const uchar* d = f.map(0, n);
    if (!d) return s;
    if (d[0] == 'B' && d[1] == 'M') {
        qint64 pixelsAt = 0;
        s.bmpBytesClaimed = uncompressedBmpPixelBytes(d, n, pixelsAt);
        s.bmpBytesHeld = double(std::max<qint64>(0, n - pixelsAt));
        const quint32 compression = n >= 34 ? quint32(d[30]) | quint32(d[31]) << 8 | quint32(d[32]) << 16 | quint32(d[33]) << 24 : 0;
        s.bmpRunLength = compression == 1 || compression == 2;
    } else if (d[0] == 0x76 && d[1] == 0x2f && d[2] == 0x31 && d[3] == 0x01) {
        s.exrBytesNeeded = exrBytesNeeded(d, n);
        s.exrBytesHeld = double(n);
    } else if (d[0] == 0xFF && d[1] == 0xD8) {
        if (countJpegScans) s.jpegScans = jpegScanCount(d, n);
    } else if (std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        s.trimmed = pngWithoutLargeMetadata(d, n);
        if (!s.trimmed.isEmpty()) {
            std::fprintf(stderr, "%s: metadata blocks above %lld MB are not read\n", qPrintable(path),
                         kMaxMetadataBlockBytes / (1024 * 1024));
            s.proxy = std::make_unique<Filesystem::IOMemReader>(s.trimmed.constData(), size_t(s.trimmed.size()));
        }
    }
    f.unmap(const_cast<uchar*>(d));
    return s;
}

// Checks the path and opens it with the reader that recognises it; the header's size limits and
// the memory budget are checked here, before any pixel memory is taken. Nothing, with the problem
// in `out`, on failure. `structure` must outlive the reader. Without `countJpegScans` a JPEG's
// scans are left for the caller to limit.
std::unique_ptr<ImageInput> openImageFile(const QString& path, double maxPixels, ImageFileContents& out,
                                          DecodePlan& plan, FileStructure& structure, bool countJpegScans = true)
{
    auto fail = [&](ImageFileProblem problem, const QString& why) {
        out.problem = problem;
        out.error = why;
        return nullptr;
    };
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return fail(ImageFileProblem::Unreadable, QStringLiteral("no such file"));
    if (!info.isFile()) return fail(ImageFileProblem::Unreadable, QStringLiteral("not a file"));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) return fail(ImageFileProblem::Unreadable, probe.errorString());
        if (probe.size() == 0) return fail(ImageFileProblem::NotAPicture, QStringLiteral("the file is empty"));
    }
    structure = inspectStructure(path, countJpegScans);
    if (structure.jpegScans > kMaxJpegScans) return fail(ImageFileProblem::Damaged, tooManyJpegScans());
    // The reader would go through every row the header claims, reading nothing.
    if (structure.bmpBytesClaimed > structure.bmpBytesHeld + 4096.0)
        return fail(ImageFileProblem::Damaged,
                    QStringLiteral("the file is damaged: its header claims %1 bytes of pixels, the file holds %2")
                        .arg(structure.bmpBytesClaimed, 0, 'f', 0)
                        .arg(structure.bmpBytesHeld, 0, 'f', 0));
    if (structure.bmpRunLength)
        return fail(ImageFileProblem::Damaged, QStringLiteral("the run-length encoded BMP file cannot be read: it is damaged"));
    // The reader would set aside buffers for what the header claims before reading a byte of it.
    if (structure.exrBytesNeeded > structure.exrBytesHeld)
        return fail(ImageFileProblem::Damaged,
                    QStringLiteral("the file is damaged: its header claims pixels that take at least %1 bytes, the file holds %2")
                        .arg(structure.exrBytesNeeded, 0, 'f', 0)
                        .arg(structure.exrBytesHeld, 0, 'f', 0));
    std::unique_ptr<ImageInput> in = openKnownReader(path, out, structure.proxy.get());
    if (!in) return nullptr;
    const ImageSpec& spec = in->spec();
    const int w = spec.width, h = spec.height, nch = spec.nchannels;
    out.storedWidth = std::max(0, w);
    out.storedHeight = std::max(0, h);
    if (w <= 0 || h <= 0 || nch <= 0) return fail(ImageFileProblem::Damaged, QStringLiteral("the picture is empty"));
    if (double(w) * double(h) > kMaxImageFilePixels)
        return fail(ImageFileProblem::TooLarge, QStringLiteral("the picture is too large (%1 × %2)").arg(w).arg(h));
    if (spec.deep || spec.depth > 1)
        return fail(ImageFileProblem::Damaged, QStringLiteral("unsupported picture layout"));
    if (nch * largestSampleSize(spec) > 4 + kMaxExtraChannels * largestSampleSize(spec))
        return fail(ImageFileProblem::TooLarge, QStringLiteral("the picture has %1 channels, more than can be read").arg(nch));
    plan = planDecode(spec, in->format_name(), maxPixels);
    out.decodeBytes = plan.bytesNeeded;
    const double budget = kDecodeMemoryMultiple * plan.size.width() * plan.size.height() * 4.0 + kDecodeMemoryAllowance;
    // The TIFF reader sets a strip's memory aside by the rows the file claims for it, not by the
    // rows the picture has.
    const int64_t rowsPerStrip = spec.get_int_attribute("tiff:RowsPerStrip", h);
    if (std::string(in->format_name()) == "tiff" && spec.tile_width <= 0 && rowsPerStrip > h &&
        double(rowsPerStrip) * w * nch * largestSampleSize(spec) > budget)
        return fail(ImageFileProblem::Damaged, QStringLiteral("the file is damaged: its strips claim %1 rows, the picture has %2")
                                                   .arg(rowsPerStrip)
                                                   .arg(h));
    if (plan.bytesNeeded > budget)
        return fail(ImageFileProblem::TooLarge,
                    QStringLiteral("reading this %1 × %2 picture would take %3 MB of memory, far more than the picture "
                                   "itself; the file is damaged or made to exhaust memory")
                        .arg(w)
                        .arg(h)
                        .arg(megabytes(plan.bytesNeeded)));
    return in;
}

} // namespace

namespace {

FallbackImageReader& bmpFallback()
{
    static FallbackImageReader reader;
    return reader;
}

bool startsAsBmp(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "BM";
}

// A BMP the first reader refused, through the fallback reader: its size and memory are checked as
// any picture's, and with `decode` it is read (scaled down above the options' limit). False, with
// `out` untouched, when the fallback does not read the file either.
bool readThroughFallback(const QString& path, const ImageFileReadOptions& options, ImageFileContents& out, bool decode)
{
    const FallbackImageReader& reader = bmpFallback();
    if (!reader.size || !reader.read || out.problem != ImageFileProblem::Damaged || !startsAsBmp(path)) return false;
    const QSize stored = reader.size(path);
    if (!stored.isValid() || stored.isEmpty()) return false;
    const int w = stored.width(), h = stored.height();
    ImageFileContents c;
    c.typeIdentifier = QStringLiteral("com.microsoft.bmp");
    c.storedWidth = w;
    c.storedHeight = h;
    const QSize size = options.maxPixels > 0 && imageNeedsScaleDown(w, h, options.maxPixels)
                           ? scaledDownImageSize(w, h, options.maxPixels) : stored;
    // The whole picture at its stored size, and the result.
    c.decodeBytes = double(w) * h * 4.0 + double(size.width()) * size.height() * 4.0;
    const double budget = kDecodeMemoryMultiple * size.width() * size.height() * 4.0 + kDecodeMemoryAllowance;
    if (double(w) * h > kMaxImageFilePixels || c.decodeBytes > budget) {
        c.problem = ImageFileProblem::TooLarge;
        c.error = QStringLiteral("the picture is too large (%1 × %2)").arg(w).arg(h);
        out = c;
        return true;
    }
    if (decode) {
        std::vector<uint8_t> argb;
        QSize read;
        QString why;
        if (!reader.read(path, argb, read, &why) || read != stored || argb.size() != size_t(w) * size_t(h) * 4) {
            c.problem = ImageFileProblem::Damaged;
            c.error = why.isEmpty() ? out.error : why;
            out = c;
            return true;
        }
        if (size != stored) argb = resampleARGB(argb.data(), w, h, size.width(), size.height());
        ImagePtr image = Image::fromPixels(std::move(argb), size.width(), size.height());
        if (!image) return false;
        QVariantMap props;
        props["PixelWidth"] = w;
        props["PixelHeight"] = h;
        props["Depth"] = 8;
        props["ColorModel"] = QStringLiteral("RGB");
        props["HasAlpha"] = false;
        c.image = image->withProperties(props);
    }
    out = c;
    return true;
}

} // namespace

void setBmpFallbackReader(FallbackImageReader reader)
{
    bmpFallback() = std::move(reader);
}

ImageFileContents probeImageFile(const QString& path, const ImageFileReadOptions& options)
{
    ImageFileContents out;
    try {
        DecodePlan plan;
        FileStructure structure;
        std::unique_ptr<ImageInput> in = openImageFile(path, options.maxPixels, out, plan, structure);
        if (in) in->close();
        else readThroughFallback(path, options, out, false);
    } catch (const std::exception& e) {
        out.problem = ImageFileProblem::Damaged;
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

ImageFileContents readImageFileContents(const QString& path, const ImageFileReadOptions& options)
{
    ImageFileContents out;
    auto fail = [&](ImageFileProblem problem, const QString& why) {
        out.image.reset();
        out.problem = problem;
        out.error = why;
        return out;
    };

    try {
        DecodePlan plan;
        FileStructure structure;
        // A JPEG's scans are limited as it is decoded, or counted below for the general reader.
        std::unique_ptr<ImageInput> in = openImageFile(path, options.maxPixels, out, plan, structure, false);
        if (!in) {
            readThroughFallback(path, options, out, true);
            return out;
        }
        const int nch = plan.channels, alphaChannel = plan.alphaChannel, rows = plan.rows;
        // The TIFF reader turns grey stored white-is-zero the right way up, and its alpha with it,
        // although alpha is never inverted; such pictures are read with their alpha as stored,
        // put right and applied here.
        const bool whiteIsZeroAlpha = std::string(in->format_name()) == "tiff" && alphaChannel >= 0 &&
                                      in->spec().get_int_attribute("tiff:PhotometricInterpretation", -1) == 0;
        if (whiteIsZeroAlpha) {
            ImageSpec asStored, config;
            config.attribute("oiio:UnassociatedAlpha", 1);
            in->close();
            if (!in->open(path.toStdString(), asStored, config)) {
                const std::string err = in->geterror();
                return fail(ImageFileProblem::Damaged,
                            err.empty() ? QStringLiteral("the picture cannot be decoded") : QString::fromStdString(err));
            }
        }
        const ImageSpec spec = in->spec();
        const int w = spec.width, h = spec.height;
        const bool linear = plan.linear, bytes = plan.bytes && !whiteIsZeroAlpha;
        // Whether the colour read still needs the alpha applied.
        const bool unassociated = whiteIsZeroAlpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
        const bool tiled = spec.tile_width > 0;

        // A picture above the cap is averaged down as its bands arrive.
        const bool scale = plan.size != QSize(w, h);
        const QSize scaledSize = plan.size;
        std::unique_ptr<ScaleDownRows> scaler;
        if (scale) scaler = std::make_unique<ScaleDownRows>(w, h, scaledSize.width(), scaledSize.height());

        // 8-bit pictures in sRGB (nearly every JPEG) are taken as bytes: the same values as through
        // floats, at a fraction of the cost. Only the channels that make the result are read.
        std::vector<float> band(bytes ? 0 : size_t(w) * size_t(rows) * size_t(nch));
        std::vector<uint8_t> byteBand(bytes ? size_t(w) * size_t(rows) * size_t(nch) : 0);
        void* bandData = bytes ? static_cast<void*>(byteBand.data()) : static_cast<void*>(band.data());
        const TypeDesc bandType = bytes ? TypeDesc::UINT8 : TypeDesc::FLOAT;
        // When the file's own samples are what we want, they are taken without the converting read,
        // which sets up a large scratch buffer on every call. Only the JPEG and PNG readers give
        // their native samples as the converting read would: the TIFF reader leaves unassociated
        // alpha as it is stored, and on grey with alpha stored white-is-zero it writes past the
        // end of the band and corrupts the heap.
        const std::string format = in->format_name();
        const bool native = bytes && nch == spec.nchannels && (format == "jpeg" || format == "png");
        // Common JPEG files are decoded by libjpeg straight into the result's rows, in A, R, G, B,
        // with the same values the converting read gives; other kinds (CMYK among them) go on
        // through the general reader.
        std::unique_ptr<JpegArgbDecoder> jpeg;
        if (format == "jpeg" && bytes && (spec.nchannels == 1 || spec.nchannels == 3)) {
            jpeg = std::make_unique<JpegArgbDecoder>(path, kMaxJpegScans);
            const JpegArgbDecoder::Start start = jpeg->start();
            if (start == JpegArgbDecoder::Start::Damaged) return fail(ImageFileProblem::Damaged, jpeg->error());
            if (start == JpegArgbDecoder::Start::NotHandled || jpeg->width() != w || jpeg->height() != h) {
                jpeg.reset();
            } else {
                in->close();
                (void)in->geterror();
            }
        }
        if (format == "jpeg" && !jpeg && inspectStructure(path, true).jpegScans > kMaxJpegScans)
            return fail(ImageFileProblem::Damaged, tooManyJpegScans());
        // A picture read at its size goes into a picture-size buffer that is not cleared first
        // (every byte is written) and becomes the image's own; a scaled one needs only a band.
        std::vector<uint8_t> px(scale ? size_t(w) * size_t(rows) * 4 : 0);
        std::shared_ptr<uint8_t> whole = scale ? nullptr : makePixelBuffer(size_t(w) * size_t(h) * 4);
        if (!scale && !whole) throw std::bad_alloc();
        for (int y = 0; y < h; y += rows) {
            if (options.cancelled && options.cancelled->load())
                return fail(ImageFileProblem::Cancelled, QStringLiteral("cancelled"));
            const int n = std::min(rows, h - y);
            uint8_t* rowsOut = scale ? px.data() : whole.get() + size_t(y) * size_t(w) * 4;
            if (jpeg) {
                if (!jpeg->readRows(rowsOut, n)) return fail(ImageFileProblem::Damaged, jpeg->error());
                if (scaler) scaler->addRows(px.data(), n);
                continue;
            }
            const bool ok = tiled    ? in->read_tiles(0, 0, spec.x, spec.x + w, spec.y + y, spec.y + y + n, spec.z,
                                                      spec.z + 1, 0, nch, bandType, bandData)
                            : native ? in->read_native_scanlines(0, 0, spec.y + y, spec.y + y + n, spec.z, bandData)
                                     : in->read_scanlines(0, 0, spec.y + y, spec.y + y + n, spec.z, 0, nch, bandType,
                                                          bandData);
            // Decoders report damage (a truncated JPEG, for one) as an error next to a "successful"
            // read that filled the rest with grey; either makes the file unusable.
            const std::string err = in->geterror();
            if (!ok || !err.empty())
                return fail(ImageFileProblem::Damaged,
                            err.empty() ? QStringLiteral("the picture cannot be decoded") : QString::fromStdString(err));
            if (bytes) {
                const bool grey = nch < 3;
                for (size_t i = 0, count = size_t(w) * n; i < count; ++i) {
                    const uint8_t* s = byteBand.data() + i * nch;
                    const uint8_t A = alphaChannel >= 0 ? s[alphaChannel] : 255;
                    uint8_t* d = rowsOut + i * 4;
                    d[0] = A;
                    d[1] = std::min(s[0], A);
                    d[2] = std::min(grey ? s[0] : s[1], A);
                    d[3] = std::min(grey ? s[0] : s[2], A);
                }
                if (scaler) scaler->addRows(px.data(), n);
                continue;
            }
            for (size_t i = 0, count = size_t(w) * n; i < count; ++i) {
                const float* s = band.data() + i * nch;
                float r = s[0], g = nch >= 3 ? s[1] : s[0], b = nch >= 3 ? s[2] : s[0];
                float a = alphaChannel >= 0 ? std::clamp(s[alphaChannel], 0.0f, 1.0f) : 1.0f;
                if (whiteIsZeroAlpha) a = 1.0f - a;
                if (unassociated) {
                    r *= a;
                    g *= a;
                    b *= a;
                }
                if (linear) {
                    // Decoded samples are premultiplied; the curve applies to the colour itself.
                    const float inv = a > 0 ? 1.0f / a : 0.0f;
                    r = srgbFromLinear(std::clamp(r * inv, 0.0f, 1.0f)) * a;
                    g = srgbFromLinear(std::clamp(g * inv, 0.0f, 1.0f)) * a;
                    b = srgbFromLinear(std::clamp(b * inv, 0.0f, 1.0f)) * a;
                }
                const uint8_t A = byteOf(a);
                uint8_t* d = rowsOut + i * 4;
                d[0] = A;
                d[1] = std::min(byteOf(r), A);
                d[2] = std::min(byteOf(g), A);
                d[3] = std::min(byteOf(b), A);
            }
            if (scaler) scaler->addRows(px.data(), n);
        }
        if (!jpeg) in->close();
        (void)in->geterror();
        in.reset();
        jpeg.reset();
        band = {};
        byteBand = {};
        int pw = w, ph = h;
        if (scaler) {
            px = scaler->takePixels();
            scaler.reset();
            pw = scaledSize.width();
            ph = scaledSize.height();
        }

        QVariantMap exifProps;
        if (structure.trimmed.isEmpty()) ImageFileMetadata::read(path, exifProps);
        else ImageFileMetadata::read(structure.trimmed, exifProps);
        int orientation = spec.get_int_attribute("Orientation", -1);
        const QVariantMap tiff = exifProps.value("{TIFF}").toMap();
        if (tiff.contains("Orientation")) orientation = tiff.value("Orientation").toInt();
        QVariantMap props = propertiesFromSpec(spec, orientation, alphaChannel >= 0);
        for (auto it = exifProps.begin(); it != exifProps.end(); ++it) props.insert(it.key(), it.value());

        int ow = pw, oh = ph;
        ImagePtr image;
        if (whole && (orientation < 2 || orientation > 8)) {
            image = Image::fromBuffer(std::move(whole), ow, oh);
        } else {
            if (whole) px.assign(whole.get(), whole.get() + size_t(w) * size_t(h) * 4);
            whole.reset();
            px = turnUpright(std::move(px), orientation, pw, ph, ow, oh);
            image = Image::fromPixels(std::move(px), ow, oh);
        }
        if (!image) return fail(ImageFileProblem::Damaged, QStringLiteral("the picture cannot be decoded"));
        out.image = image->withProperties(props);
        out.orientation = orientation;
        out.bitsPerComponent = int(spec.format.size() * 8);
        out.problem = ImageFileProblem::None;
        out.error.clear();
        return out;
    } catch (const std::bad_alloc&) {
        return fail(ImageFileProblem::TooLarge, QStringLiteral("not enough memory for the picture"));
    } catch (const std::exception& e) {
        return fail(ImageFileProblem::Damaged, QString::fromLocal8Bit(e.what()));
    }
}

ImagePtr readImageFile(const QString& path, QString* error)
{
    ImageFileContents c = readImageFileContents(path);
    if (!c.image && error) *error = c.error;
    return c.image;
}

namespace {

// One plain sentence for why the system refused a write, with its own words after it.
QString systemWriteFailure(int err)
{
    QString sentence;
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        sentence = QStringLiteral("There is not enough space on the disk to save the picture.");
        break;
    case EACCES:
    case EPERM:
        sentence = QStringLiteral("You do not have permission to save the picture there.");
        break;
    case EROFS:
        sentence = QStringLiteral("The disk is read-only: the picture cannot be saved there.");
        break;
    default:
        sentence = QStringLiteral("The picture could not be written to the disk.");
        break;
    }
    return sentence + '\n' + QString::fromLocal8Bit(std::strerror(err));
}

// A library refused to make the file: a sentence naming the type, and the first line of what the
// library said (some say one line per failed step).
QString libraryWriteFailure(const QString& typeName, const QString& said)
{
    const QString first = said.trimmed().section('\n', 0, 0).trimmed();
    const QString sentence = QStringLiteral("The picture cannot be written as %1.").arg(typeName);
    return first.isEmpty() ? sentence : sentence + '\n' + first;
}

// Writes all of `size` bytes to `fd`; a short write (a full disk, a quota, an I/O error) is a
// failure with the system's reason.
bool writeAll(int fd, const void* data, size_t size, QString* error)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = systemWriteFailure(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    if (::fsync(fd) != 0) {
        if (error) *error = systemWriteFailure(errno);
        return false;
    }
    return true;
}

// The temporary files of our saves: ".<name>.lumivane-XXXXXX.<extension>" beside the target.
const QString kTemporaryMarker = QStringLiteral(".lumivane-");

// When this editor started: a temporary file of ours older than that belongs to a save that was
// killed before it could clean up.
const QDateTime g_editorStarted = QDateTime::currentDateTimeUtc();

void removeStaleTemporaryFiles(const QDir& dir)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.lumivane-[A-Za-z0-9]{6}\.[a-z0-9]{2,4}$)"));
    const QFileInfoList candidates =
        dir.entryInfoList({QStringLiteral(".*") + kTemporaryMarker + "*"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& f : candidates) {
        if (!pattern.match(f.fileName()).hasMatch() || f.ownerId() != ::geteuid()) continue;
        if (f.lastModified().toUTC() >= g_editorStarted) continue;
        QFile::remove(f.absoluteFilePath());
    }
}

// A temporary file beside the target, removed again unless it is kept.
class TemporaryFile {
public:
    // Made with `pattern`, whose six X's come before a suffix of `suffixLength` characters.
    TemporaryFile(const QString& pattern, int suffixLength)
    {
        QByteArray name = QFile::encodeName(pattern);
        m_fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC);
        m_errno = errno;
        if (m_fd >= 0) m_path = QFile::decodeName(name);
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_kept && !m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    int openError() const { return m_errno; }
    const QString& path() const { return m_path; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) == 0) return true;
        m_errno = errno;
        return false;
    }
    int closeError() const { return m_errno; }
    void keep() { m_kept = true; }

private:
    int m_fd = -1;
    int m_errno = 0;
    QString m_path;
    bool m_kept = false;
};

bool hasTransparency(const Image& image)
{
    const uint8_t* p = image.data();
    for (size_t i = 0, n = size_t(image.pixelWidth()) * image.pixelHeight(); i < n; ++i)
        if (p[i * 4] != 255) return true;
    return false;
}

// libpng's readers take no longer side by default, and its writer refuses one.
constexpr int kPngMaxSide = 1'000'000;

// Why a picture of this size cannot be written in this type, or nothing. Every limit is checked
// before any encoder starts: some libraries end the program on a size they refuse, others fail
// with a riddle.
QString sizeLimitRefusal(const TypeEntry& type, int w, int h)
{
    const std::string format = type.oiioFormat;
    const QString size = QStringLiteral("%1 × %2").arg(w).arg(h);
    if (format == "jpeg" && std::max(w, h) > kJpegMaxSide)
        return QStringLiteral("JPEG pictures can be at most %1 pixels wide and high; this one is %2.")
            .arg(kJpegMaxSide)
            .arg(size);
    // libpng writes no side longer than its readers accept.
    if (format == "png" && std::max(w, h) > kPngMaxSide)
        return QStringLiteral("PNG pictures can be at most %1 pixels wide and high; this one is %2.")
            .arg(kPngMaxSide)
            .arg(size);
    // The encoder's smallest code blocks need 32 pixels a side.
    if (format == "jpeg2000" && std::min(w, h) < 32)
        return QStringLiteral("JPEG 2000 pictures must be at least 32 pixels wide and high; this one is %1.").arg(size);
    // Both keep their sizes and offsets in 32 bits.
    const double rowBytes = std::ceil(double(w) * 3.0 / 4.0) * 4.0;
    if (format == "bmp" && rowBytes * double(h) + 1024.0 > 4294967295.0)
        return QStringLiteral("BMP files can hold at most 4 GB; this %1 picture needs more.").arg(size);
    if (format == "tiff" && double(w) * double(h) * 4.0 + 1024.0 * 1024.0 > 4294967295.0)
        return QStringLiteral("TIFF files can hold at most 4 GB; this %1 picture may need more.").arg(size);
    return {};
}

// Encodes `image` as `type` into `encoded`, in memory: the file is written in one place, where
// a failure of the disk has the system's reason. `name` chooses the flavour of the type (some
// writers go by the extension).
bool encodePixels(const Image& image, const QString& name, const TypeEntry& type, const QVariantMap& properties,
                  const ImageFileWriteOptions& options, std::vector<unsigned char>& encoded, QString* error)
{
    const std::string format = type.oiioFormat;
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // JPEG and BMP have no alpha: the premultiplied colours are the picture over black. This
    // OpenImageIO garbles the colours of JPEG 2000 pixels with alpha, so those are written the same
    // way. (PNG writing unassociates the alpha itself; TIFF keeps it associated.)
    const bool alpha = format != "jpeg" && format != "bmp" && format != "jpeg2000" && hasTransparency(image);
    const int nch = alpha ? 4 : 3;
    const bool isFloat = format == "openexr";
    const double dpiW = properties.value("DPIWidth").toDouble(), dpiH = properties.value("DPIHeight").toDouble();
    const uint8_t* src = image.data();

    std::vector<uint8_t> bytes;
    std::vector<float> floats;
    if (isFloat) {
        floats.resize(size_t(w) * h * nch);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
            const uint8_t* s = src + i * 4;
            const float a = s[0] / 255.0f, inv = s[0] ? 255.0f / s[0] : 0.0f;
            for (int c = 0; c < 3; ++c) floats[i * nch + c] = linearFromSrgb(std::min(1.0f, s[1 + c] * inv / 255.0f)) * a;
            if (alpha) floats[i * nch + 3] = a;
        }
    } else {
        bytes.resize(size_t(w) * h * nch);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
            const uint8_t* s = src + i * 4;
            uint8_t* d = bytes.data() + i * nch;
            d[0] = s[1];
            d[1] = s[2];
            d[2] = s[3];
            if (alpha) d[3] = s[0];
        }
    }

    // JPEG goes through an encoder of ours: OpenImageIO's ends the whole program on any libjpeg
    // error.
    if (format == "jpeg") {
        JpegEncodeOptions jpeg;
        jpeg.quality = std::max(1, int(std::lround(std::clamp(options.compressionQuality, 0.0, 1.0) * 100.0)));
        jpeg.dpiWidth = dpiW;
        jpeg.dpiHeight = dpiH;
        QString said;
        if (encodeJpeg(bytes.data(), w, h, jpeg, encoded, &said)) return true;
        if (error) *error = libraryWriteFailure(type.type.name, said);
        return false;
    }

    ImageSpec spec(w, h, nch, isFloat ? TypeDesc::HALF : TypeDesc::UINT8);
    if (alpha) spec.alpha_channel = 3;
    if (format == "tiff") {
        spec.attribute("Compression", "lzw");
        // This OpenImageIO fails on its own empty EXIF directory; exiv2 writes the metadata.
        spec.attribute("tiff:write_exif", 0);
    } else if (format == "jpeg2000") {
        spec.attribute("CompressionQuality", int(std::lround(std::clamp(options.compressionQuality, 0.0, 1.0) * 100.0)));
    }
    if (dpiW > 0 && dpiH > 0) {
        spec.attribute("XResolution", float(dpiW));
        spec.attribute("YResolution", float(dpiH));
        spec.attribute("ResolutionUnit", "in");
    }
    if (isFloat) spec.attribute("oiio:ColorSpace", "Linear");

    auto out = ImageOutput::create(format);
    if (!out) {
        if (error) *error = libraryWriteFailure(type.type.name, QString::fromStdString(OIIO::geterror()));
        return false;
    }
    Filesystem::IOVecOutput memory(encoded);
    if (!(out->supports("ioproxy") && out->set_ioproxy(&memory))) {
        if (error) *error = libraryWriteFailure(type.type.name, QStringLiteral("the encoder cannot write into memory"));
        return false;
    }
    bool ok = out->open(name.toStdString(), spec);
    if (ok) ok = isFloat ? out->write_image(TypeDesc::FLOAT, floats.data()) : out->write_image(TypeDesc::UINT8, bytes.data());
    ok = out->close() && ok;
    const std::string err = out->geterror();
    if (!ok || !err.empty()) {
        if (error) *error = libraryWriteFailure(type.type.name, QString::fromStdString(err));
        return false;
    }
    return true;
}

} // namespace

bool writeImageFile(const Image& image, const QString& path, const QString& typeIdentifier,
                    const QVariantMap& properties, const ImageFileWriteOptions& options, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const TypeEntry* type = entryForIdentifier(typeIdentifier);
    if (!type || !type->type.writable) return fail(QStringLiteral("Pictures cannot be written as %1.").arg(typeIdentifier));
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return fail(QStringLiteral("The picture is empty."));
    const QString refusal = sizeLimitRefusal(*type, image.pixelWidth(), image.pixelHeight());
    if (!refusal.isEmpty()) return fail(refusal);

    // Saving through a link replaces the file it points to, not the link.
    QFileInfo target(path);
    if (target.isSymLink()) target = QFileInfo(target.symLinkTarget());
    if (target.exists() && !target.isFile()) return fail(QStringLiteral("%1 is not a file.").arg(path));
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) return fail(QStringLiteral("The folder %1 does not exist.").arg(dir.path()));

    try {
        removeStaleTemporaryFiles(dir);
        // Writers choose their flavour by the extension (JPEG 2000 files or bare codestreams).
        const QString suffix = "." + type->type.extension;
        const QString name = QStringLiteral(".%1%2XXXXXX%3").arg(target.completeBaseName(), kTemporaryMarker, suffix);
        std::vector<unsigned char> encoded;
        QString why;
        if (!encodePixels(image, name, *type, properties, options, encoded, &why)) return fail(why);
        if (ImageFileMetadata::canWrite(type->oiioFormat) &&
            !ImageFileMetadata::write(encoded, properties, image.pixelWidth(), image.pixelHeight(), &why))
            return fail(libraryWriteFailure(type->type.name, why));

        TemporaryFile tmp(dir.filePath(name), int(suffix.size()));
        if (tmp.fd() < 0) return fail(systemWriteFailure(tmp.openError()));
        if (!writeAll(tmp.fd(), encoded.data(), encoded.size(), &why)) return fail(why);
        if (!tmp.close()) return fail(systemWriteFailure(tmp.closeError()));
        const QFileDevice::Permissions perms = target.exists()
            ? QFile::permissions(target.absoluteFilePath())
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(tmp.path(), perms);
        if (std::rename(QFile::encodeName(tmp.path()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            return fail(systemWriteFailure(errno));
        tmp.keep();
        return true;
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("There is not enough memory to save the picture."));
    } catch (const std::exception& e) {
        return fail(libraryWriteFailure(type->type.name, QString::fromLocal8Bit(e.what())));
    }
}
