#include "Graphics/JpegEncoder.h"
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

// Everything the error path needs lives here, behind a pointer libjpeg keeps, so that nothing the
// jump skips over has to be destroyed and no local changed after setjmp is read after the jump.
struct Encoder {
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_compress_struct cinfo{};
    unsigned char* memory = nullptr;
    unsigned long size = 0;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    Encoder* e = static_cast<Encoder*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are not worth a line on standard error: the result is either written or refused.
void onMessage(j_common_ptr) {}

// Runs the encoder; false with the message in `e` when libjpeg jumped out.
bool run(Encoder& e, const uint8_t* rgb, int w, int h, const JpegEncodeOptions& options)
{
    if (setjmp(e.jump)) return false;
    jpeg_compress_struct& c = e.cinfo;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &e.memory, &e.size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(options.quality, 1, 100), TRUE);
    c.optimize_coding = TRUE;
    if (options.dpiWidth > 0 && options.dpiHeight > 0) {
        c.write_JFIF_header = TRUE;
        c.density_unit = 1; // dots per inch
        c.X_density = UINT16(std::clamp(std::lround(options.dpiWidth), 1L, 65535L));
        c.Y_density = UINT16(std::clamp(std::lround(options.dpiHeight), 1L, 65535L));
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(c.next_scanline) * size_t(w) * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

} // namespace

bool encodeJpeg(const uint8_t* rgb, int w, int h, const JpegEncodeOptions& options, std::vector<uint8_t>& out,
                QString* error)
{
    Encoder e;
    e.cinfo.err = jpeg_std_error(&e.errors);
    e.errors.error_exit = onError;
    e.errors.output_message = onMessage;
    e.cinfo.client_data = &e;
    const bool ok = run(e, rgb, w, h, options);
    // Safe on a half-made encoder too: it frees what was made.
    jpeg_destroy_compress(&e.cinfo);
    const std::unique_ptr<unsigned char, void (*)(void*)> encoded(e.memory, std::free);
    if (ok) {
        out.assign(e.memory, e.memory + e.size);
    } else if (error) {
        *error = QString::fromLocal8Bit(e.message).trimmed();
        if (error->isEmpty()) *error = QStringLiteral("the JPEG encoder failed");
    }
    return ok;
}
