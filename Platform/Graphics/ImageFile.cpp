#include "Graphics/ImageFile.h"
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cmath>

using namespace OIIO;

ImagePtr readImageFile(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> ImagePtr {
        if (error) *error = why;
        return nullptr;
    };
    try {
        auto in = ImageInput::open(path.toStdString());
        if (!in) return fail(QString::fromStdString(OIIO::geterror()));
        const ImageSpec spec = in->spec();
        const int w = spec.width, h = spec.height, nch = spec.nchannels;
        if (w <= 0 || h <= 0 || nch <= 0) return fail("empty picture");
        std::vector<float> px(size_t(w) * h * nch);
        if (!in->read_image(0, 0, 0, nch, TypeDesc::FLOAT, px.data())) return fail(QString::fromStdString(in->geterror()));
        in->close();
        std::vector<uint8_t> out(size_t(w) * h * 4);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
            const float* s = px.data() + i * nch;
            float r = s[0], g = nch >= 3 ? s[1] : s[0], b = nch >= 3 ? s[2] : s[0];
            float a = nch == 2 ? s[1] : nch >= 4 ? s[3] : 1.0f;
            a = std::clamp(a, 0.0f, 1.0f);
            auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            uint8_t A = byte(a);
            out[i * 4] = A;
            out[i * 4 + 1] = uint8_t(byte(r) * A / 255);
            out[i * 4 + 2] = uint8_t(byte(g) * A / 255);
            out[i * 4 + 3] = uint8_t(byte(b) * A / 255);
        }
        return Image::fromPixels(std::move(out), w, h);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
