/*
 * Renders a picture with a border assembled from bundle pieces, whose file names are built from
 * the frame and gallery numbers, so setup_name has to run before a render. custom_process_function
 * works out the border width and canvas size, then paints from back to front: white, picture,
 * tiled edges, edge ends, corners. The pieces come through load_image and gradientedPiece, both
 * backed by BundleCache, so later renders can reuse decoded and faded images. The canvas buffer is
 * released by hand on cancellation and otherwise passes to the returned image. Thumbnails take the
 * same path with a fixed canvas size.
 */
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/Additional/BundleCache.h"
#include "Additional/NotificationNames.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ScreenInfo.h"
#include "Graphics/ImageFile.h"
#include "Graphics/PixelBuffer.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr double kSmallPreviewWidth = 176, kSmallPreviewHeight = 132; // kSmallPreviewDefaultSize

ImagePtr readPiece(const QString& name, const char* type)
{
    QString path = Bundle::pathForResource(name, QString::fromLatin1(type));
    // An empty path means the bundle has no such file; the null result lets load_image go on to
    // the next type.
    return path.isEmpty() ? nullptr : readImageFile(path);
}

// The frame code thinks in rectangles with the origin at the lower-left corner; the bitmap
// context's origin is the top-left one.
QRectF flipped(double x, double y, double w, double h, double canvasHeight)
{
    // On a canvas 132 high, a strip 12 high at y = 0 lands at 132 - 0 - 12 = 120, the bottom rows
    // in top-left coordinates.
    return QRectF(x, canvasHeight - y - h, w, h);
}

// A missing piece measures 0, so the layout arithmetic still runs; the drawing code then has to
// reject the zero or non-finite sizes that follow.
double pieceWidth(const ImagePtr& p) { return p ? p->size().width() : 0; }
double pieceHeight(const ImagePtr& p) { return p ? p->size().height() : 0; }

} // namespace

void PP_OV_Frame::setup_name(const QString& name, const QString& category, int64_t gallery_index, int64_t frame_index,
                             bool image_under_frame, bool simple_frame, float scale)
{
    setName(name);
    setCategory(category);
    setGal_idx(gallery_index);
    setFrame_idx(frame_index);
    m_image_under_frame = image_under_frame;
    m_simple_frame = simple_frame;
    m_scale = scale;
}

PostProcessParameter* PP_OV_Frame::param_1()
{
    // Read as a percentage of the computed border: 150 makes it one and a half times as wide.
    // Small previews ignore it.
    return makeParam(m_param_1, QStringLiteral("Width"), 50, 200, 100);
}

QString PP_OV_Frame::custom_preview_file()
{
    return QStringLiteral("f%1_g%2_preview").arg(m_frame_idx).arg(m_gal_idx);
}

bool PP_OV_Frame::has_custom_preview_file()
{
    // Asked whenever the strip draws or the queue looks for work: the bundle is looked at once.
    const QString name = custom_preview_file();
    // The answer is remembered for one name only. New gallery or frame numbers give a new name and
    // so a new lookup; the name is never empty, so the first call always reaches the bundle.
    if (name == m_checkedPreviewName) return m_hasPreviewFile;
    m_checkedPreviewName = name;
    m_hasPreviewFile = false;
    for (const char* type : {"jpg", "png", "jpeg", "tiff", "tif", "bmp"})
        if (!Bundle::pathForResource(name, QString::fromLatin1(type)).isEmpty()) m_hasPreviewFile = true;
    return m_hasPreviewFile;
}

void PP_OV_Frame::setPreviewImage(const ImagePtr& image)
{
    // A frame keeps the first thumbnail it is given until it is cleared.
    if (_previewImage && image) return;
    // Reached with a new image when none is held, or with null, which clears the thumbnail and
    // lets the next image in. Observers are notified in both cases.
    _previewImage = image;
    NotificationCenter::defaultCenter().postNotification(kPostProcessPreviewImageDidChangeNotification, this);
}

QString PP_OV_Frame::pieceName(const QString& suffix) const
{
    return QStringLiteral("f%1_g%2_%3").arg(m_frame_idx).arg(m_gal_idx).arg(suffix);
}

namespace {
BundleCache::Files pieceFiles(const QString& name)
{
    return {{name, QStringLiteral("jpg")}, {name, QStringLiteral("png")}};
}

size_t bytesOf(const Image& image)
{
    return image.byteCount();
}
} // namespace

ImagePtr PP_OV_Frame::load_image(const QString& suffix) const
{
    // Every preview, thumbnail and render draws the same pieces: each is decoded once.
    const QString name = pieceName(suffix);
    return BundleCache::get<Image>(QStringLiteral("frame piece %1").arg(name), pieceFiles(name), [&] {
        if (ImagePtr jpg = readPiece(name, "jpg")) return jpg;
        return readPiece(name, "png");
    }, bytesOf);
}

ImagePtr PP_OV_Frame::gradientedPiece(const QString& suffix, int sideLRUD, int gradientWidth, int sideSize) const
{
    // A piece's faded ends depend on the piece alone: made once for each use.
    const QString name = pieceName(suffix);
    // The key must hold every input that changes the pixels: piece name, side, fade width and kept
    // size. Leaving one out would hand one use the image made for another. The maker calls
    // load_image, so BundleCache::get is entered again from inside itself.
    return BundleCache::get<Image>(
        QStringLiteral("frame piece %1 faded %2 %3 %4").arg(name).arg(sideLRUD).arg(gradientWidth).arg(sideSize),
        pieceFiles(name), [&] { return makeGradientedImage(load_image(suffix), sideLRUD, gradientWidth, sideSize); },
        bytesOf);
}

ImagePtr PP_OV_Frame::makeGradientedImage(const ImagePtr& image, int sideLRUD, int gradientWidth, int sideSize)
{
    // Callers rely on null for a size of zero or less: on a canvas too small for edge ends the
    // computed size drops to 0 or below, and draw skips null images.
    if (!image || sideSize <= 0) return nullptr;
    const int iw = image->pixelWidth(), ih = image->pixelHeight();
    const bool horizontal = sideLRUD == 0 || sideLRUD == 1;
    // Only the axis across the chosen side is cut to sideSize; the other keeps the piece's full
    // extent.
    const int bw = horizontal ? sideSize : iw, bh = horizontal ? ih : sideSize;
    auto ctx = CreateARGBBitmapContext(bw, bh);
    if (!ctx) return nullptr;
    // Offsets in the top-left coordinates of the context: left keeps the leftmost columns, right
    // the rightmost ones less the very last, up the top rows and down the bottom rows.
    double ox = 0, oy = 0;
    // For a piece 100 wide and sideSize 30 the offset is -69, which keeps columns 69 to 98. With
    // sideSize 100 it is 1, so column 0 gets no piece pixel; a fade there starts at factor 0 and
    // leaves that column transparent.
    if (sideLRUD == 1) ox = int(sideSize + 1 - iw);
    if (sideLRUD == 3) oy = sideSize - ih;
    ctx->setInterpolationQuality(Interpolation::None);
    ctx->drawImage(*image, QRectF(ox, oy, iw, ih));

    if (gradientWidth > 0) {
        uint8_t* data = ctx->data();
        auto fadePixel = [](uint8_t* p, int f) {
            int a = p[0];
            int c[3] = {p[1], p[2], p[3]};
            // Colours are stored multiplied by alpha, so they are divided out first and multiplied
            // by the new alpha afterwards. With alpha 255, stored red 200 and f = 128, a2 is 127,
            // the stored alpha 126 and the stored red 99. The a > 0 test avoids a division by
            // zero.
            if (a > 0)
                for (int& v : c) v = v * 255 / a;
            int a2 = (a * f) >> 8;
            p[0] = uint8_t((a2 * 255) >> 8);
            for (int k = 0; k < 3; ++k) p[k + 1] = uint8_t(std::min(255, (a2 * c[k]) >> 8));
        };
        // The band cannot be wider than the image, or the column and row numbers would leave the
        // buffer. The slope still divides by the full gradientWidth, so a cut band covers just
        // part of the fade.
        const int gw = std::min(gradientWidth, horizontal ? bw : bh);
        for (int j = 0; j < gw; ++j) {
            int f = 0, column = -1, row = -1;
            // The fade lies at the inner end, opposite the named side: a left part fades towards
            // its right, a right part rises from transparent at its left, an upper part fades
            // downwards and a lower part rises from its top row.
            switch (sideLRUD) {
            case 0: column = bw - gw + j; f = 256 - 256 * j / gradientWidth; break;
            case 1: column = j; f = 256 * j / gradientWidth; break;
            case 2: row = bh - gw + j; f = 256 - 256 * j / gradientWidth; break;
            default: row = j; f = 256 * j / gradientWidth; break;
            }
            if (column >= 0)
                for (int y = 0; y < bh; ++y) fadePixel(data + (size_t(y) * bw + column) * 4, f);
            else
                for (int x = 0; x < bw; ++x) fadePixel(data + (size_t(row) * bw + x) * 4, f);
        }
    }
    // The context does not free its pixels. The image is made first, then the context goes, and
    // the buffer it drew into is freed last.
    ImagePtr result = ctx->makeImage();
    uint8_t* data = ctx->data();
    ctx.reset();
    std::free(data);
    return result;
}

void PP_OV_Frame::report(long percent)
{
    // The callback takes no argument, so the percentage has to be stored before the call.
    m_precent = percent;
    call_progress_callback();
}

ImagePtr PP_OV_Frame::custom_process_function()
{
    if (!m_img) return nullptr;
    const double W = m_img->size().width(), H = m_img->size().height();
    const double b = ScreenInfo::backingScaleFactor();

    const double uw0 = pieceWidth(load_image(QStringLiteral("ul")));
    // The border grows with the picture's size and the upper left corner's width. For a 1000 × 800
    // picture, a corner 100 wide and both scales at 1: 1800 * 50 / 5000 = 18.
    double g = (W + H) * (uw0 * 0.5) * b * m_scale / 5000.0;
    g *= m_small_preview ? 2.0 : param_1()->value() / 100.0;

    const double pw = W * b, ph = H * b;
    double cw = pw + 2 * g, ch = ph + 2 * g;
    // A frame laid over the picture adds no margin, so the canvas keeps the picture's size.
    if (m_image_under_frame) {
        cw = pw;
        ch = ph;
    }
    if (m_small_preview) {
        // k fits the framed picture into the thumbnail. The border shrinks with it but stays at
        // least 176 / 15, about 11.7, so C is 12 or more.
        const double k = std::min(kSmallPreviewWidth / cw, kSmallPreviewHeight / ch);
        g = std::max(g * k, kSmallPreviewWidth / 15.0);
        cw = kSmallPreviewWidth;
        ch = kSmallPreviewHeight;
    }
    const double C = std::round(g);
    const double t = std::round(cw), u = std::round(ch);
    const double pwc = std::ceil(pw), phc = std::ceil(ph);

    if (isCancelled()) return nullptr;
    report(0);
    // The canvas is filled whole just below, so it need not be cleared first; it becomes the
    // result, which the editor keeps as its picture.
    uint8_t* canvasData = t >= 1 && u >= 1 ? allocateUnkeptPixelBuffer(size_t(t) * size_t(u) * 4) : nullptr;
    if (!canvasData) {
        std::fputs("Memory not allocated!\n", stderr);
        return nullptr;
    }
    auto ctx = std::make_unique<BitmapContext>(canvasData, int(t), int(u));
    // Until the result takes the buffer over, every early return has to go through this, and the
    // context must go before the pixels it draws into.
    auto release = [&] {
        ctx.reset();
        releasePixelBuffer(canvasData);
    };
    report(5);
    ctx->fillRect(QRectF(0, 0, t, u), 255, 255, 255, 255);

    // The picture: covering the whole canvas under the frame or in a thumbnail, else inside the
    // border, one pixel larger each way so no seam shows.
    if (m_image_under_frame || m_small_preview) {
        // Scales to cover and lets the excess fall outside the canvas. A 2000 × 1000 picture on
        // 176 × 132 is drawn 264 wide from x = -44, so 44 columns are lost on each side.
        if (pwc / phc > t / u) {
            const double w = pwc * u / phc;
            ctx->drawSharedImage(m_img, flipped((t - w) / 2, 0, w, u, u));
        } else {
            const double h = phc * t / pwc;
            ctx->drawSharedImage(m_img, flipped(0, (u - h) / 2, t, h, u));
        }
    } else {
        ctx->drawImage(*m_img, flipped(C, C, pwc + 1, phc + 1, u));
    }

   
    // True means the canvas is already released, so the caller must return at once without
    // touching ctx or canvasData.
    auto cancelled = [&] {
        if (!isCancelled()) return false;
        release();
        return true;
    };
    if (cancelled()) return nullptr;
    report(10);
    if (cancelled()) return nullptr;
    report(20);

    auto draw = [&](const ImagePtr& img, double x, double y, double w, double h) {
        if (img) ctx->drawImage(*img, flipped(x, y, w, h, u));
    };
    // Edge tiles repeat one scaled piece many times: scale it once, then every tile is a copy.
    auto drawTiles = [&](const ImagePtr& img, double w, double h, const std::function<QPointF(int)>& origin, int count) {
        if (!img) return;
        const int sw = int(std::lround(w)), sh = int(std::lround(h));
        // Rejects sizes that round to nothing and caps the scaled piece at 2^28 pixels, which is 1
        // GiB at four bytes each.
        if (sw <= 0 || sh <= 0 || int64_t(sw) * sh > int64_t(1) << 28) return;
        ImagePtr scaled = Image::fromPixels(
            resampleARGB(img->data(), img->pixelWidth(), img->pixelHeight(), sw, sh), sw, sh);
        for (int i = 0; i < count; ++i) {
            QPointF o = origin(i);
            draw(scaled, o.x(), o.y(), sw, sh);
        }
    };

    // Upper and lower edges: tiles centred on the canvas, each one's faded first quarter over the
    // end of the one before.
    {
        ImagePtr U = load_image(QStringLiteral("u")), D = load_image(QStringLiteral("d"));
        const double uw = pieceWidth(U), uh = pieceHeight(U);
        // The piece's height is scaled to the border width. Without an upper piece this divides by
        // zero, and the side edges, which share s, are then skipped by their finiteness tests.
        const double s = C / uh;
        const double q = uw / 4;
        ImagePtr Uf = gradientedPiece(QStringLiteral("u"), 1, int(q), int(uw));
        ImagePtr Df = gradientedPiece(QStringLiteral("d"), 1, int(q), int(uw));
        // e is the distance between tiles, the width less the faded quarter. A piece 400 × 100
        // with C = 20 gives s = 0.2, tw = 80 and e = 60. A zero border gives e = 0, which the test
        // below keeps out of the division.
        const double tw = uw * s, e = tw - q * s;
        if (U && e > 0 && std::isfinite(e)) {
            // The count is odd, so one tile's solid part sits in the middle. With t = 1000 and e =
            // 60, N = 2 * 8 + 1 = 17 and x0 = -30: solid parts run from -10 to 1010 and cover the
            // whole edge.
            const int N = int(2 * std::ceil((t / 2 - e / 2) / e) + 1);
            const double x0 = -N * e / 2 + (t / 2 - q * s);
            drawTiles(Uf, tw, C, [&](int i) { return QPointF(x0 + i * e, u - C); }, N);
            drawTiles(Df, tw, C, [&](int i) { return QPointF(x0 + i * e, 0); }, N);
        }
        if (!m_simple_frame && U) {
            // Beside each corner a third of the piece, or of the free length if that is shorter,
            // replaces the tiling with the piece's own end. Its inner half is faded so that it
            // blends into the tiles beneath.
            const int n = int(std::min(t - 2 * C, uw) / 3);
            for (const char* side : {"u", "d"}) {
                const QString piece = QString::fromLatin1(side);
                const double y = piece == QLatin1String("u") ? u - C : 0;
                ImagePtr left = gradientedPiece(piece, 0, n / 2, n), right = gradientedPiece(piece, 1, n / 2, n);
                draw(left, C, y, pieceWidth(left) * s, C);
                draw(right, t - C - n * s, y, pieceWidth(right) * s, C);
            }
        }

        // Left and right edges the same way turned, at the scale of the upper edge.
        ImagePtr L = load_image(QStringLiteral("l")), R = load_image(QStringLiteral("r"));
        const double lh = pieceHeight(L);
        const double ql = lh / 4;
        // Tiles advance upwards here, so the faded quarter is the piece's bottom, which lies over
        // the top of the tile below.
        ImagePtr Lf = gradientedPiece(QStringLiteral("l"), 2, int(ql), int(lh));
        ImagePtr Rf = gradientedPiece(QStringLiteral("r"), 2, int(ql), int(pieceHeight(R)));
        const double th = lh * s, el = th - ql * s;
        if (L && el > 0 && std::isfinite(el)) {
            const int N = int(2 * std::ceil((u / 2 - el / 2) / el) + 1);
            const double y0 = -N * el / 2 + (u / 2 - ql * s);
            drawTiles(Lf, C, th, [&](int i) { return QPointF(0, y0 + i * el); }, N);
            drawTiles(Rf, C, th, [&](int i) { return QPointF(t - C, y0 + i * el); }, N);
        }
        // s needs its own test because L can exist while the upper piece that sets the scale does
        // not.
        if (!m_simple_frame && L && std::isfinite(s)) {
            const int n = int(std::min(u - 2 * C, lh) / 3);
            for (const char* side : {"l", "r"}) {
                const QString piece = QString::fromLatin1(side);
                const double x = piece == QLatin1String("l") ? 0 : t - C;
                ImagePtr bottom = gradientedPiece(piece, 3, n / 2, n), top = gradientedPiece(piece, 2, n / 2, n);
                draw(bottom, x, C, C, pieceHeight(bottom) * s);
                draw(top, x, u - C - pieceHeight(top) * s, C, pieceHeight(top) * s);
            }
        }
    }

    if (cancelled()) return nullptr;
    report(35);
    // Corners come last because the edge tiles run the full length of the canvas and have to end
    // up beneath them.
    draw(load_image(QStringLiteral("ul")), 0, u - C, C, C);
    draw(load_image(QStringLiteral("ur")), t - C, u - C, C, C);
    draw(load_image(QStringLiteral("dl")), 0, 0, C, C);
    draw(load_image(QStringLiteral("dr")), t - C, 0, C, C);

    if (cancelled()) return nullptr;
    report(50);
    if (cancelled()) return nullptr;
    report(70);
    // The canvas becomes the result's pixels instead of being copied into them.
    ctx.reset();
    // From here the shared pointer's deleter owns the buffer, so release must not be called again,
    // even if the render is cancelled now.
    ImagePtr result = Image::fromBuffer(
        std::shared_ptr<const uint8_t>(canvasData, [](const uint8_t* p) { releasePixelBuffer(const_cast<uint8_t*>(p)); }),
        int(t), int(u));
    if (!isCancelled()) report(90);
    return result;
}

float PP_OV_Frame::get_scaled_rect_in_w(float in_w, float in_h, float max_w, float max_h)
{
    // A picture that fits is never enlarged. Otherwise its own shape picks the side to fit, with a
    // square counted as tall: 400 × 300 in 200 × 200 gives 0.5.
    if (in_w <= max_w && in_h <= max_h) return 1;
    return in_w / in_h > 1 ? max_w / in_w : max_h / in_h;
}

ImagePtr PP_OV_Frame::scaleImge(const ImagePtr& image, QSizeF size)
{
    return image ? image->withPointSize(size) : nullptr;
}

std::unique_ptr<PostProcess> makeFrame(const FrameEntry& row, int index)
{
    // The row's strings are converted into QStrings, so the frame keeps no pointer to the row.
    auto f = std::make_unique<PP_OV_Frame>(nullptr, index);
    f->setup_name(QString::fromUtf8(row.name), QString::fromUtf8(row.category), row.gallery, row.frame,
                  row.imageUnderFrame, row.simpleFrame, row.scale);
    return f;
}
