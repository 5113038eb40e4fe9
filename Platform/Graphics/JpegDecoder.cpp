#include "Graphics/JpegDecoder.h"
#include <QFile>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

// Everything the error path needs lives here, behind a pointer libjpeg keeps, so that nothing a
// jump skips over has to be destroyed and no local changed after setjmp is read after the jump.
struct JpegArgbDecoder::State {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_decompress_struct cinfo{};
    jpeg_source_mgr source{};
    bool created = false;
    int fd = -1;
    int maxScans = 0;
    // libjpeg's own file source reads 4 KB at a time, a system call every few rows of a photograph.
    std::vector<JOCTET> buffer = std::vector<JOCTET>(256 * 1024);
    QString error;
    std::vector<JSAMPROW> rows;
};

namespace {

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* s = static_cast<JpegArgbDecoder::State*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, s->message);
    std::longjmp(s->jump, 1);
}

// Warnings (level −1) mean libjpeg went on past bad data with made-up samples; trace messages
// (level 0 and up) are only chatter.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) onError(cinfo);
}

// A progressive file decodes its whole picture once per scan: past the limit it only stalls.
void onProgress(j_common_ptr cinfo)
{
    auto* s = static_cast<JpegArgbDecoder::State*>(cinfo->client_data);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= s->maxScans) return;
    std::snprintf(s->message, sizeof s->message,
                  "the JPEG file holds more than %d scans of its picture; it is damaged or made to stall the reader",
                  s->maxScans);
    std::longjmp(s->jump, 1);
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* s = static_cast<JpegArgbDecoder::State*>(cinfo->client_data);
    ssize_t n;
    do n = ::read(s->fd, s->buffer.data(), s->buffer.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // The file ends (or cannot be read) before the picture does; libjpeg's own answer is a
        // warning and an end marker, which ends the decoding as damaged here.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        static const JOCTET end[] = {0xFF, JPEG_EOI};
        s->source.next_input_byte = end;
        s->source.bytes_in_buffer = sizeof end;
        return TRUE;
    }
    s->source.next_input_byte = s->buffer.data();
    s->source.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr& src = *cinfo->src;
    while (count > long(src.bytes_in_buffer)) {
        count -= long(src.bytes_in_buffer);
        fillInput(cinfo);
    }
    if (count > 0) {
        src.next_input_byte += count;
        src.bytes_in_buffer -= size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

} // namespace

JpegArgbDecoder::JpegArgbDecoder(const QString& path, int maxScans) : d(std::make_unique<State>())
{
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    d->source.init_source = initSource;
    d->source.fill_input_buffer = fillInput;
    d->source.skip_input_data = skipInput;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = termSource;
    d->maxScans = maxScans;
    d->progress.progress_monitor = onProgress;
    d->cinfo.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = onError;
    d->errors.emit_message = onMessage;
    d->cinfo.client_data = d.get();
}

JpegArgbDecoder::~JpegArgbDecoder()
{
    // Safe on a half-made decoder too: it frees what was made.
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    if (d->fd >= 0) ::close(d->fd);
}

namespace {

// Runs the header read and the set-up; 1 ready, 0 not a kind this decoder takes, −1 when libjpeg
// jumped out.
int startDecoder(JpegArgbDecoder::State& s)
{
    if (setjmp(s.jump)) return -1;
    jpeg_decompress_struct& c = s.cinfo;
    jpeg_create_decompress(&c);
    s.created = true;
    c.src = &s.source;
    c.progress = &s.progress;
    jpeg_read_header(&c, TRUE);
    const bool colour = c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB;
    if (c.data_precision != 8 || !((colour && c.num_components == 3) || (c.jpeg_color_space == JCS_GRAYSCALE && c.num_components == 1)))
        return 0;
    c.out_color_space = JCS_EXT_ARGB;
    jpeg_start_decompress(&c);
    return 1;
}

bool decodeRows(JpegArgbDecoder::State& s, int count)
{
    if (setjmp(s.jump)) return false;
    jpeg_decompress_struct& c = s.cinfo;
    for (int done = 0; done < count;) {
        const JDIMENSION n = jpeg_read_scanlines(&c, s.rows.data() + done, JDIMENSION(count - done));
        // The source never suspends, so no rows means libjpeg has nothing more to give.
        if (n == 0) ERREXIT(&c, JERR_INPUT_EMPTY);
        done += int(n);
    }
    return true;
}

} // namespace

JpegArgbDecoder::Start JpegArgbDecoder::start()
{
    if (d->fd < 0) return Start::NotHandled;
    const int started = startDecoder(*d);
    if (started > 0) return Start::Ready;
    if (started == 0) return Start::NotHandled;
    d->error = QString::fromLocal8Bit(d->message).trimmed();
    return Start::Damaged;
}

int JpegArgbDecoder::width() const
{
    return int(d->cinfo.output_width);
}

int JpegArgbDecoder::height() const
{
    return int(d->cinfo.output_height);
}

bool JpegArgbDecoder::readRows(uint8_t* argb, int rows)
{
    d->rows.resize(size_t(rows));
    const size_t stride = size_t(width()) * 4;
    for (int i = 0; i < rows; ++i) d->rows[size_t(i)] = argb + size_t(i) * stride;
    if (decodeRows(*d, rows)) return true;
    d->error = QString::fromLocal8Bit(d->message).trimmed();
    return false;
}

const QString& JpegArgbDecoder::error() const
{
    return d->error;
}
