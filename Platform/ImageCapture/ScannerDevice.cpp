/*
 * Drives scanners through SANE: lists them, reads and sets their mode and resolution, and turns a
 * scan into a QImage. The option methods need an open device and answer empty, 0, −1 or false
 * without one, while scan() opens it by itself. scan() first gathers the raw frames and then
 * converts them to 8-bit grey or RGB. detect() and open devices share one started SANE library
 * through a user count, and close() gives up the device's share after closing its handle.
 */
#include "ImageCapture/ScannerDevice.h"
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace {
// A page larger than this many bytes of scanner data is refused rather than held in memory.
constexpr qint64 kMaxScanBytes = qint64(1) << 30;

// SANE is started once for all its users and ended when the last one is done, so that a later
// start reads the configuration again.
std::mutex g_saneMutex;
int g_saneUsers = 0;

// A true result has to be matched by one releaseSane(). A failed start leaves the count at 0, so
// the next caller tries again.
bool acquireSane(QString* error)
{
    std::lock_guard<std::mutex> lock(g_saneMutex);
    if (g_saneUsers == 0) {
        SANE_Int version = 0;
        const SANE_Status s = sane_init(&version, nullptr);
        if (s != SANE_STATUS_GOOD) {
            if (error) *error = QStringLiteral("Scanners cannot be looked for: %1").arg(sane_strstatus(s));
            return false;
        }
    }
    ++g_saneUsers;
    return true;
}

void releaseSane()
{
    std::lock_guard<std::mutex> lock(g_saneMutex);
    // sane_exit invalidates handles and device lists, so users must have closed or copied theirs
    // before this.
    if (g_saneUsers > 0 && --g_saneUsers == 0) sane_exit();
}

QString saneText(SANE_String_Const s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// One sample of a scanned row as 0..255.
int sampleAt(const uchar* row, int index, int depth)
{
    // `index` counts samples, not bytes. At depth 16, 0xABCD gives 0xAB, which is 171; at depth 1,
    // index 10 is in byte 1, shifted right by 7 − 2 = 5, as the leftmost pixel is the highest bit.
    if (depth == 8) return row[index];
    if (depth == 16) return reinterpret_cast<const quint16*>(row)[index] >> 8;  // native byte order
    // One bit: 1 is black in grey frames and full intensity in colour ones; the caller decides.
    return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
}

struct Frame {
    SANE_Parameters params{};
    QByteArray bytes;
    // Whole rows that arrived, never more than announced.
    int lines() const
    {
        // A cut-off last row is dropped: 2500 bytes at 1000 a row give 2. The max avoids a
        // division by zero while the parameters are unset.
        const int arrived = int(bytes.size() / std::max(1, params.bytes_per_line));
        return params.lines > 0 ? std::min(params.lines, arrived) : arrived;
    }
};
}

struct ScannerDevice::Private {
    SANE_Handle handle = nullptr;
    // Marks that this device holds one use of SANE, so close() gives it back once, however often
    // it is called.
    bool acquired = false;
};

std::vector<ScannerDeviceInfo> ScannerDevice::detect(QString* error)
{
    std::vector<ScannerDeviceInfo> out;
    if (!acquireSane(error)) return out;
    const SANE_Device** devices = nullptr;
    const SANE_Status s = sane_get_devices(&devices, SANE_FALSE);
    if (s != SANE_STATUS_GOOD) {
        if (error) *error = QStringLiteral("Scanners cannot be looked for: %1").arg(sane_strstatus(s));
    } else {
        // The array ends with a null entry and belongs to SANE, so the texts are copied out before
        // releaseSane().
        for (int i = 0; devices && devices[i]; ++i)
            out.push_back({saneText(devices[i]->name), saneText(devices[i]->vendor), saneText(devices[i]->model),
                           saneText(devices[i]->type)});
    }
    releaseSane();
    return out;
}

ScannerDevice::ScannerDevice(const ScannerDeviceInfo& info) : m_info(info), d(std::make_unique<Private>()) {}

ScannerDevice::~ScannerDevice()
{
    close();
}

bool ScannerDevice::isOpen() const
{
    return d->handle != nullptr;
}

bool ScannerDevice::open(QString* error)
{
    if (d->handle) return true;
    if (!acquireSane(error)) return false;
    // Set before sane_open, so that close() on the failure path gives the use back.
    d->acquired = true;
    const QByteArray name = m_info.name.toUtf8();
    const SANE_Status s = sane_open(name.constData(), &d->handle);
    if (s != SANE_STATUS_GOOD) {
        d->handle = nullptr;
        if (error) *error = QStringLiteral("The scanner \"%1\" cannot be opened: %2").arg(m_info.displayName(), sane_strstatus(s));
        close();
        return false;
    }
    return true;
}

// Also serves a device that is closed or half opened. The handle goes first, because releaseSane()
// may end the library it belongs to.
void ScannerDevice::close()
{
    if (d->handle) {
        sane_close(d->handle);
        d->handle = nullptr;
    }
    if (d->acquired) {
        releaseSane();
        d->acquired = false;
    }
}

// Searches by name, since option numbers differ between drivers. Inactive options count as absent,
// and −1 also stands for a closed device, which spares the callers a check of the handle.
int ScannerDevice::optionIndex(const char* name) const
{
    if (!d->handle) return -1;
    // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
    // end.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
        if (!o) return -1;
        if (o->name && qstrcmp(o->name, name) == 0 && SANE_OPTION_IS_ACTIVE(o->cap)) return i;
    }
}

QStringList ScannerDevice::modes() const
{
    QStringList out;
    const int i = optionIndex(SANE_NAME_SCAN_MODE);
    if (i < 0) return out;
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    // Without a list of strings the result is empty, and setMode() then refuses every mode.
    if (o->type == SANE_TYPE_STRING && o->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = o->constraint.string_list; s && *s; ++s) out << saneText(*s);
    return out;
}

QString ScannerDevice::mode() const
{
    const int i = optionIndex(SANE_NAME_SCAN_MODE);
    if (i < 0) return QString();
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    // One byte more than the option's size, so the text ends in a zero even if the driver fills
    // the rest.
    QByteArray value(std::max<SANE_Int>(o->size, 1) + 1, '\0');
    if (sane_control_option(d->handle, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD) return QString();
    return QString::fromUtf8(value.constData());
}

bool ScannerDevice::setMode(const QString& mode, QString* error)
{
    const int i = optionIndex(SANE_NAME_SCAN_MODE);
    if (i < 0 || !modes().contains(mode)) {
        if (error) *error = QStringLiteral("The scanner has no mode \"%1\".").arg(mode);
        return false;
    }
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    QByteArray value = mode.toUtf8();
    // The driver may write the value it really took back into this buffer, so it must hold the
    // option's full size: "Gray" with a size of 10 is padded to 10 bytes, and with a size of 3 it
    // still gets 5, its final zero included.
    value.resize(std::max<qsizetype>(o->size, value.size() + 1), '\0');
    const SANE_Status s = sane_control_option(d->handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    if (s != SANE_STATUS_GOOD && error) *error = QStringLiteral("The mode cannot be set: %1").arg(sane_strstatus(s));
    return s == SANE_STATUS_GOOD;
}

std::vector<int> ScannerDevice::resolutions() const
{
    std::vector<int> out;
    const int i = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return out;
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    // A fixed-point word carries 16 fraction bits: 19660800 / 65536 is 300 dpi.
    auto toDpi = [o](SANE_Word w) { return o->type == SANE_TYPE_FIXED ? int(std::lround(SANE_UNFIX(w))) : int(w); };
    if (o->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        // Entry 0 of the list is the count of the values after it.
        for (SANE_Int k = 1; k <= o->constraint.word_list[0]; ++k) out.push_back(toDpi(o->constraint.word_list[k]));
    } else if (o->constraint_type == SANE_CONSTRAINT_RANGE) {
        // A continuous range offers the usual steps inside it.
        const int lo = toDpi(o->constraint.range->min), hi = toDpi(o->constraint.range->max);
        for (int dpi : {75, 100, 150, 200, 300, 600, 1200, 2400})
            if (dpi >= lo && dpi <= hi) out.push_back(dpi);
        // A range that misses every step, such as 4000 to 4800, still offers its lower end.
        if (out.empty()) out.push_back(lo);
    }
    // unique removes only neighbours that are equal, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int ScannerDevice::resolution() const
{
    const int i = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return 0;
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    SANE_Word w = 0;
    // The driver writes as many bytes as the option's size, so anything but a single word is
    // turned away before the call. The 0 makes scan() leave the image's density alone.
    if (o->size != sizeof(SANE_Word) || sane_control_option(d->handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return o->type == SANE_TYPE_FIXED ? int(std::lround(SANE_UNFIX(w))) : int(w);
}

bool ScannerDevice::setResolution(int dpi, QString* error)
{
    const int i = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) {
        if (error) *error = QStringLiteral("The scanner has no resolution setting.");
        return false;
    }
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(d->handle, i);
    SANE_Word w = o->type == SANE_TYPE_FIXED ? SANE_FIX(double(dpi)) : SANE_Word(dpi);
    const SANE_Status s = o->size == sizeof(SANE_Word) ? sane_control_option(d->handle, i, SANE_ACTION_SET_VALUE, &w, nullptr)
                                                       : SANE_STATUS_UNSUPPORTED;
    if (s != SANE_STATUS_GOOD && error) *error = QStringLiteral("The resolution cannot be set: %1").arg(sane_strstatus(s));
    return s == SANE_STATUS_GOOD;
}

QImage ScannerDevice::scan(QString* error, const std::function<void(double)>& progress)
{
    // After sane_start the device stays busy until sane_cancel, so failures pass through here to
    // end the scan before the reason is given.
    auto fail = [&](const QString& why) {
        if (d->handle) sane_cancel(d->handle);
        if (error) *error = QStringLiteral("The scan from \"%1\" failed: %2").arg(m_info.displayName(), why);
        return QImage();
    };
    if (!d->handle && !open(error)) return QImage();
    m_cancelled = false;
    std::vector<Frame> frames;
    qint64 total = 0;
    QByteArray buffer(64 * 1024, '\0');
    // One frame for grey and colour scanners, three (red, green, blue) for three-pass ones.
    for (;;) {
        SANE_Status s = sane_start(d->handle);
        if (s != SANE_STATUS_GOOD) return fail(QString::fromUtf8(sane_strstatus(s)));
        Frame frame;
        // Asked after sane_start, when the values describe the running frame and are no longer an
        // estimate.
        s = sane_get_parameters(d->handle, &frame.params);
        if (s != SANE_STATUS_GOOD) return fail(QString::fromUtf8(sane_strstatus(s)));
        const SANE_Parameters& p = frame.params;
        if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16))
            return fail(QStringLiteral("the scanner sends a picture this program cannot read"));
        // Rows may be padded but not too short. 100 grey pixels at depth 1 need 100 bits: 13 bytes
        // (104 bits) pass, 12 bytes (96 bits) are refused.
        const qint64 rowBits = qint64(p.pixels_per_line) * p.depth * (p.format == SANE_FRAME_RGB ? 3 : 1);
        if (qint64(p.bytes_per_line) * 8 < rowBits)
            return fail(QStringLiteral("the scanner sends rows shorter than it says"));
        // SANE gives −1 lines when the length is not known beforehand. Such a frame gets no
        // reservation and no progress, and its size is checked only as the data comes in.
        const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : -1;
        if (expected > kMaxScanBytes) return fail(QStringLiteral("the page is too large at this resolution"));
        if (expected > 0) frame.bytes.reserve(expected);
        for (;;) {
            // Looked at between reads, so a cancel waits for the read under way to return.
            if (m_cancelled) return fail(QStringLiteral("the scan was cancelled"));
            SANE_Int len = 0;
            s = sane_read(d->handle, reinterpret_cast<SANE_Byte*>(buffer.data()), SANE_Int(buffer.size()), &len);
            if (s == SANE_STATUS_EOF) break;
            if (s != SANE_STATUS_GOOD) return fail(QString::fromUtf8(sane_strstatus(s)));
            // A read may bring fewer bytes than asked for and end in the middle of a row, so the
            // bytes are joined here and split into rows later.
            frame.bytes.append(buffer.constData(), len);
            total += len;
            if (total > kMaxScanBytes) return fail(QStringLiteral("the page is too large at this resolution"));
            // Measured against this frame alone, so the value starts over with each pass of a
            // three-pass scan.
            if (progress && expected > 0) progress(std::min(1.0, double(frame.bytes.size()) / double(expected)));
        }
        // Read before the move, because `p` refers into `frame`.
        const bool last = p.last_frame;
        frames.push_back(std::move(frame));
        if (last || frames.size() >= 3) break;
    }
    // SANE wants this after a complete scan too; it ends the scan before resolution() asks the
    // device for an option below.
    sane_cancel(d->handle);

    const Frame& first = frames.front();
    const int width = first.params.pixels_per_line;
    int height = first.lines();
    // The shortest frame sets the height, so that every row has its channels: 1000, 998 and 1000
    // rows give 998.
    for (const Frame& f : frames) height = std::min(height, f.lines());
    if (height <= 0) return fail(QStringLiteral("the scanner sent no picture"));
    const bool grey = first.params.format == SANE_FRAME_GRAY;
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return fail(QStringLiteral("the page is too large to hold"));
    for (int y = 0; y < height; ++y) {
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (grey) {
                const Frame& f = frames[0];
                const int v = sampleAt(reinterpret_cast<const uchar*>(f.bytes.constData()) + qint64(y) * f.params.bytes_per_line, x, f.params.depth);
                // At depth 1 a set bit is black but comes back from sampleAt as 255, so the value
                // is turned round.
                out[x] = uchar(f.params.depth == 1 ? 255 - v : v);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Stays 0 when no frame carries this channel.
                int v = 0;
                // One frame holds the channels side by side: green of pixel 2 is sample 2 × 3 + 1
                // = 7.
                if (first.params.format == SANE_FRAME_RGB) {
                    v = sampleAt(reinterpret_cast<const uchar*>(first.bytes.constData()) + qint64(y) * first.params.bytes_per_line,
                                 x * 3 + c, first.params.depth);
                } else {
                    // Separate frames: each one says which channel it carries.
                    for (const Frame& f : frames)
                        if (int(f.params.format) == int(SANE_FRAME_RED) + c)
                            v = sampleAt(reinterpret_cast<const uchar*>(f.bytes.constData()) + qint64(y) * f.params.bytes_per_line,
                                         x, f.params.depth);
                }
                out[x * 3 + c] = uchar(v);
            }
        }
    }
    if (const int dpi = resolution(); dpi > 0) {
        // QImage counts dots per metre: 300 / 0.0254 is 11811.02, stored as 11811.
        image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    }
    return image;
}
