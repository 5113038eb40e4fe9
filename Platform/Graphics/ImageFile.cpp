#include "Graphics/ImageFile.h"
#include "Graphics/ImageFileMetadata.h"
#include "Graphics/ImageScaleDown.h"
#include "Graphics/PixelBuffer.h"
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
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
std::unique_ptr<ImageInput> openKnownReader(const QString& path, ImageFileContents& out)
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

// Checks the path and opens it with the reader that recognises it; the header's size limits and
// the memory budget are checked here, before any pixel memory is taken. Nothing, with the problem
// in `out`, on failure.
std::unique_ptr<ImageInput> openImageFile(const QString& path, double maxPixels, ImageFileContents& out,
                                          DecodePlan& plan)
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
    std::unique_ptr<ImageInput> in = openKnownReader(path, out);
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

ImageFileContents probeImageFile(const QString& path, const ImageFileReadOptions& options)
{
    ImageFileContents out;
    try {
        DecodePlan plan;
        std::unique_ptr<ImageInput> in = openImageFile(path, options.maxPixels, out, plan);
        if (in) in->close();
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
        std::unique_ptr<ImageInput> in = openImageFile(path, options.maxPixels, out, plan);
        if (!in) return out;
        const ImageSpec spec = in->spec();
        const int w = spec.width, h = spec.height;
        const int nch = plan.channels, alphaChannel = plan.alphaChannel, rows = plan.rows;
        const bool linear = plan.linear, bytes = plan.bytes;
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
        // which sets up a large scratch buffer on every call.
        const bool native = bytes && nch == spec.nchannels;
        // A picture read at its size goes into a picture-size buffer that is not cleared first
        // (every byte is written) and becomes the image's own; a scaled one needs only a band.
        std::vector<uint8_t> px(scale ? size_t(w) * size_t(rows) * 4 : 0);
        std::shared_ptr<uint8_t> whole = scale ? nullptr : makePixelBuffer(size_t(w) * size_t(h) * 4);
        if (!scale && !whole) throw std::bad_alloc();
        for (int y = 0; y < h; y += rows) {
            if (options.cancelled && options.cancelled->load())
                return fail(ImageFileProblem::Cancelled, QStringLiteral("cancelled"));
            const int n = std::min(rows, h - y);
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
            uint8_t* rowsOut = scale ? px.data() : whole.get() + size_t(y) * size_t(w) * 4;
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
        in->close();
        (void)in->geterror();
        in.reset();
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
        ImageFileMetadata::read(path, exifProps);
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

// Writes all of `size` bytes over the file at `path`; a short write (a full disk, a quota, an I/O
// error) is a failure with the system's reason.
bool writeBytes(const QString& path, const void* data, size_t size, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            ::close(fd);
            if (error) *error = QStringLiteral("the picture cannot be written: %1").arg(QString::fromLocal8Bit(std::strerror(why)));
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    if (::close(fd) != 0) {
        if (error) *error = QStringLiteral("the picture cannot be written: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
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

bool hasTransparency(const Image& image)
{
    const uint8_t* p = image.data();
    for (size_t i = 0, n = size_t(image.pixelWidth()) * image.pixelHeight(); i < n; ++i)
        if (p[i * 4] != 255) return true;
    return false;
}

bool writePixels(const Image& image, const QString& file, const TypeEntry& type, const QVariantMap& properties,
                 const ImageFileWriteOptions& options, QString* error)
{
    const std::string format = type.oiioFormat;
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // JPEG and BMP have no alpha: the premultiplied colours are the picture over black. This
    // OpenImageIO garbles the colours of JPEG 2000 pixels with alpha, so those are written the same
    // way. (PNG writing unassociates the alpha itself; TIFF keeps it associated.)
    const bool alpha = format != "jpeg" && format != "bmp" && format != "jpeg2000" && hasTransparency(image);
    const int nch = alpha ? 4 : 3;
    const bool isFloat = format == "openexr";

    ImageSpec spec(w, h, nch, isFloat ? TypeDesc::HALF : TypeDesc::UINT8);
    if (alpha) spec.alpha_channel = 3;
    if (format == "jpeg") {
        const int q = int(std::lround(std::clamp(options.compressionQuality, 0.0, 1.0) * 100.0));
        spec.attribute("Compression", "jpeg:" + std::to_string(std::max(1, q)));
    } else if (format == "tiff") {
        spec.attribute("Compression", "lzw");
        // This OpenImageIO fails on its own empty EXIF directory; exiv2 writes the metadata.
        spec.attribute("tiff:write_exif", 0);
    } else if (format == "jpeg2000") {
        spec.attribute("CompressionQuality", int(std::lround(std::clamp(options.compressionQuality, 0.0, 1.0) * 100.0)));
    }
    const double dpiW = properties.value("DPIWidth").toDouble(), dpiH = properties.value("DPIHeight").toDouble();
    if (dpiW > 0 && dpiH > 0) {
        spec.attribute("XResolution", float(dpiW));
        spec.attribute("YResolution", float(dpiH));
        spec.attribute("ResolutionUnit", "in");
    }
    if (isFloat) spec.attribute("oiio:ColorSpace", "Linear");

    auto out = ImageOutput::create(format);
    if (!out) {
        if (error) *error = QString::fromStdString(OIIO::geterror());
        return false;
    }
    // The JPEG encoder ends the whole program when a write to the disk fails (a full disk, a
    // quota), so it encodes into memory and the bytes go to the file here, where a failure is
    // only a failure.
    std::vector<unsigned char> encoded;
    Filesystem::IOVecOutput memory(encoded);
    const bool inMemory = format == "jpeg";
    if (inMemory && !(out->supports("ioproxy") && out->set_ioproxy(&memory))) {
        if (error) *error = QStringLiteral("the JPEG encoder cannot write safely");
        return false;
    }
    bool ok = out->open(file.toStdString(), spec);
    if (ok) {
        const uint8_t* src = image.data();
        if (isFloat) {
            std::vector<float> buf(size_t(w) * h * nch);
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
                const uint8_t* s = src + i * 4;
                const float a = s[0] / 255.0f, inv = s[0] ? 255.0f / s[0] : 0.0f;
                for (int c = 0; c < 3; ++c)
                    buf[i * nch + c] = linearFromSrgb(std::min(1.0f, s[1 + c] * inv / 255.0f)) * a;
                if (alpha) buf[i * nch + 3] = a;
            }
            ok = out->write_image(TypeDesc::FLOAT, buf.data());
        } else {
            std::vector<uint8_t> buf(size_t(w) * h * nch);
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
                const uint8_t* s = src + i * 4;
                uint8_t* d = buf.data() + i * nch;
                d[0] = s[1];
                d[1] = s[2];
                d[2] = s[3];
                if (alpha) d[3] = s[0];
            }
            ok = out->write_image(TypeDesc::UINT8, buf.data());
        }
        ok = out->close() && ok;
    }
    const std::string err = out->geterror();
    if (!ok || !err.empty()) {
        if (error) *error = err.empty() ? QStringLiteral("the picture cannot be written") : QString::fromStdString(err);
        return false;
    }
    if (inMemory) return writeBytes(file, encoded.data(), encoded.size(), error);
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
    if (!type || !type->type.writable) return fail(QStringLiteral("pictures cannot be written as %1").arg(typeIdentifier));
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return fail(QStringLiteral("the picture is empty"));

    // Saving through a link replaces the file it points to, not the link.
    QFileInfo target(path);
    if (target.isSymLink()) target = QFileInfo(target.symLinkTarget());
    if (target.exists() && !target.isFile()) return fail(QStringLiteral("%1 is not a file").arg(path));
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) return fail(QStringLiteral("the folder %1 does not exist").arg(dir.path()));

    // The encoder's smallest code blocks need 32 pixels a side; it would fail with a riddle.
    if (type->type.identifier == "public.jpeg-2000" && std::min(image.pixelWidth(), image.pixelHeight()) < 32)
        return fail(QStringLiteral("JPEG 2000 pictures must be at least 32 pixels wide and high"));

    try {
        removeStaleTemporaryFiles(dir);
        // Writers choose their flavour by the extension (JPEG 2000 files or bare codestreams).
        QTemporaryFile tmp(dir.filePath(QStringLiteral(".%1%2XXXXXX.%3").arg(target.completeBaseName(), kTemporaryMarker, type->type.extension)));
        if (!tmp.open()) return fail(tmp.errorString());
        const QString tmpName = tmp.fileName();
        tmp.close();

        QString why;
        if (!writePixels(image, tmpName, *type, properties, options, &why)) return fail(why);
        if (ImageFileMetadata::canWrite(type->oiioFormat) &&
            !ImageFileMetadata::write(tmpName, properties, image.pixelWidth(), image.pixelHeight(), &why))
            return fail(why);

        QFile written(tmpName);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            return fail(QStringLiteral("the picture cannot be written: %1").arg(written.errorString()));
        written.close();
        const QFileDevice::Permissions perms = target.exists()
            ? QFile::permissions(target.absoluteFilePath())
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QFile::setPermissions(tmpName, perms);
        if (std::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            return fail(QStringLiteral("the picture cannot be saved as %1").arg(path));
        tmp.setAutoRemove(false);
        return true;
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("not enough memory to write the picture"));
    } catch (const std::exception& e) {
        const QString why = QString::fromLocal8Bit(e.what()).trimmed();
        return fail(why.isEmpty() ? QStringLiteral("the picture cannot be written") : why);
    }
}
