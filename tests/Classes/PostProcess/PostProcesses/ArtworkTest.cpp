// The bundle artwork the effects read: every picture exists with the size, alpha and tiling the
// effects rely on.
#include "Foundation/Bundle.h"
#include <OpenImageIO/imageio.h>
#include "BuiltBundle.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The pictures are read straight with the decoder as plain 8-bit channels: the tests look at
// hundreds of them and need neither premultiplication nor the working layout.
struct Pic {
    int w = 0, h = 0, nch = 0;
    std::vector<uint8_t> px;
    explicit operator bool() const { return w > 0; }
    int at(int x, int y, int c) const { return px[(size_t(y) * w + x) * nch + c]; }
    int alpha(int x, int y) const { return nch == 4 ? at(x, y, 3) : 255; }
};

Pic readPic(const QString& file, bool pixels = true)
{
    Pic p;
    auto in = OIIO::ImageInput::open((Bundle::resourcesPath() + "/" + file).toStdString());
    if (!in) return p;
    const OIIO::ImageSpec& spec = in->spec();
    p.nch = spec.nchannels;
    if (pixels) {
        p.px.resize(size_t(spec.width) * spec.height * p.nch);
        if (!in->read_image(0, 0, 0, p.nch, OIIO::TypeDesc::UINT8, p.px.data())) return p;
    }
    p.w = spec.width;
    p.h = spec.height;
    return p;
}

struct FrameId {
    int gallery, frame;
};
std::vector<FrameId> catalogueFrames()
{
    std::vector<FrameId> ids;
    for (int f : {1, 2, 6}) ids.push_back({3, f});
    for (int f : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}) ids.push_back({4, f});
    for (int f = 1; f <= 16; ++f) ids.push_back({2, f});
    for (int f : {1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14}) ids.push_back({1, f});
    return ids;
}

QString piece(FrameId id, const char* suffix)
{
    return QStringLiteral("f%1_g%2_%3.%4").arg(id.frame).arg(id.gallery).arg(suffix).arg(id.gallery == 4 ? "png" : "jpg");
}

// Mean absolute difference of the colour channels of two columns (or two rows).
double columnDiff(const Pic& p, int a, int b)
{
    double sum = 0;
    for (int y = 0; y < p.h; ++y)
        for (int c = 0; c < 3; ++c) sum += std::abs(p.at(a, y, c) - p.at(b, y, c));
    return sum / (p.h * 3.0);
}
double rowDiff(const Pic& p, int a, int b)
{
    double sum = 0;
    for (int x = 0; x < p.w; ++x)
        for (int c = 0; c < 3; ++c) sum += std::abs(p.at(x, a, c) - p.at(x, b, c));
    return sum / (p.w * 3.0);
}
// The typical difference between neighbouring columns (rows) inside the picture.
double meanColumnStep(const Pic& p)
{
    double sum = 0;
    int n = 0;
    for (int x = 1; x < p.w; x += std::max(1, p.w / 64), ++n) sum += columnDiff(p, x - 1, x);
    return sum / n;
}
double meanRowStep(const Pic& p)
{
    double sum = 0;
    int n = 0;
    for (int y = 1; y < p.h; y += std::max(1, p.h / 64), ++n) sum += rowDiff(p, y - 1, y);
    return sum / n;
}

} // namespace

TEST(Artwork, OverlaysExistInFullAndSmallSizes)
{
    useBuiltBundle();
    const char* names[] = {
        // texture blend filter
        "Crosspro-1", "Crosspro-2", "Crosspro-3", "Crosspro-4", "Crosspro-5", "pf_bubble", "pf_landscape", "pf_marine",
        "pf_vintage_2", "pf_render_palette1", "pf_render_palette2", "pf_color_explosion", "pf_color_sunlight_spots",
        "pf_overburn_reprint", "pf_ancient_canvas1", "pf_oldtv1", "Vignette1", "Vignette2", "Vignette3", "Vignette4",
        "Vignette5", "VignetteWhite1", "VignetteWhite2", "VignetteWhite3", "VignetteWhite4", "VignetteWhite5",
        // overlay bundle, lomo bundle
        "red_poster_paper", "grunge_rays", "wall_texture", "retro_1_overlayer", "retro_2_overlayer", "retro_3_overlayer",
        "paloroid_overlayer", "red", "lomo_overlayer", "horror"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QString full = Bundle::pathForResource(name, "jpg"), small = Bundle::pathForResource(QString(name) + "_small", "jpg");
        ASSERT_FALSE(full.isEmpty());
        ASSERT_FALSE(small.isEmpty());
        Pic s = readPic(QString(name) + "_small.jpg", false), f = readPic(QString(name) + ".jpg", false);
        EXPECT_EQ(s.w, 1200);
        EXPECT_EQ(s.h, 800);
        EXPECT_EQ(f.w, 3000);
        EXPECT_EQ(f.h, 2000);
    }
}

TEST(Artwork, OverlaysAreNeutralWhereTheirBlendNeedsIt)
{
    useBuiltBundle();
    // Middle pixel of the small version: white under multiply, black under screen, mid-grey
    // under overlay and hard light.
    struct Case {
        const char* name;
        int lo, hi;
    } cases[] = {{"Vignette1", 245, 255}, {"Vignette2", 245, 255}, {"horror", 215, 255}, {"VignetteWhite1", 0, 10},
                 {"retro_3_overlayer", 0, 40}, {"lomo_overlayer", 110, 145}, {"Crosspro-4", 100, 160},
                 {"retro_1_overlayer", 110, 145}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pic img = readPic(QString(c.name) + "_small.jpg");
        ASSERT_TRUE(img);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_GE(img.at(img.w / 2, img.h / 2, ch), c.lo);
            EXPECT_LE(img.at(img.w / 2, img.h / 2, ch), c.hi);
        }
    }
}

TEST(Artwork, PapersBrushesAndGradient)
{
    useBuiltBundle();
    for (const char* name : {"Scpaper-crs_2x.jpg", "Scpaper-obl_2x.jpg", "Scpaper-vert2_2x.jpg", "Scpaper-crs1_2x.jpg",
                             "Scpaper-obl1_2x.jpg", "Scpaper-vert21_2x.jpg"}) {
        SCOPED_TRACE(name);
        Pic img = readPic(name);
        ASSERT_TRUE(img);
        // The sketches tile these: the wrap from the last column to the first must look like
        // any other pair of neighbouring columns.
        EXPECT_LT(columnDiff(img, img.w - 1, 0), 1.5 * meanColumnStep(img) + 2);
        EXPECT_LT(rowDiff(img, img.h - 1, 0), 1.5 * meanRowStep(img) + 2);
    }
    for (const char* name : {"Scetch_black.jpg", "pf_old_paper.jpg"}) EXPECT_TRUE(readPic(name, false)) << name;

    for (int i = 1; i <= 4; ++i) {
        Pic brush = readPic(QStringLiteral("brushStroke%1.png").arg(i));
        ASSERT_TRUE(brush);
        // Opaque, white around the stroke, dark paint inside it (the painter reads green).
        int darkest = 255;
        for (int y = 0; y < brush.h; ++y)
            for (int x = 0; x < brush.w; ++x) {
                ASSERT_EQ(brush.alpha(x, y), 255);
                darkest = std::min(darkest, brush.at(x, y, 1));
            }
        EXPECT_EQ(brush.at(0, 0, 1), 255);
        EXPECT_LT(darkest, 20);
    }

    Pic gradient = readPic("gradient.png");
    ASSERT_TRUE(gradient);
    ASSERT_GE(gradient.w, 256);
    // The tone curve in the red channel of the first row rises from black to white.
    EXPECT_EQ(gradient.at(0, 0, 0), 0);
    EXPECT_EQ(gradient.at(255, 0, 0), 255);
    for (int x = 1; x < 256; ++x) EXPECT_GE(gradient.at(x, 0, 0), gradient.at(x - 1, 0, 0));
}

TEST(Artwork, EveryFrameHasItsPiecesAndThumbnail)
{
    useBuiltBundle();
    for (FrameId id : catalogueFrames()) {
        SCOPED_TRACE(piece(id, "ul").toStdString());
        Pic ul = readPic(piece(id, "ul"), false), u = readPic(piece(id, "u"), false), l = readPic(piece(id, "l"), false);
        ASSERT_TRUE(ul && u && l);
        int T = ul.w;
        EXPECT_EQ(ul.h, T);
        EXPECT_EQ(u.h, T);
        EXPECT_EQ(l.w, T);
        EXPECT_EQ(u.w % 4, 0);
        for (const char* c : {"ur", "dl", "dr"}) {
            Pic corner = readPic(piece(id, c), false);
            EXPECT_EQ(corner.w, T) << c;
            EXPECT_EQ(corner.h, T) << c;
        }
        Pic d = readPic(piece(id, "d"), false), r = readPic(piece(id, "r"), false);
        EXPECT_EQ(d.w, u.w);
        EXPECT_EQ(d.h, T);
        EXPECT_EQ(r.w, T);
        EXPECT_EQ(r.h, l.h);
        // Frames laid over the picture need transparency.
        EXPECT_EQ(u.nch, id.gallery == 4 ? 4 : 3);
        Pic preview = readPic(QStringLiteral("f%1_g%2_preview.jpg").arg(id.frame).arg(id.gallery), false);
        EXPECT_EQ(preview.w, 176);
        EXPECT_EQ(preview.h, 132);
    }
}

TEST(Artwork, EdgePiecesTileWithoutSeams)
{
    useBuiltBundle();
    for (FrameId id : std::vector<FrameId>{{1, 1}, {1, 3}, {1, 14}, {2, 3}, {2, 14}, {3, 2}, {4, 1}, {4, 3}, {4, 10}}) {
        SCOPED_TRACE(piece(id, "u").toStdString());
        Pic u = readPic(piece(id, "u")), d = readPic(piece(id, "d")), l = readPic(piece(id, "l")), r = readPic(piece(id, "r"));
        ASSERT_TRUE(u && d && l && r);
        // Tiles are laid with their first quarter faded over the end of the tile before, so
        // column j must match column j + 3/4 of the length; the piece must also wrap.
        int w = u.w, q = w / 4;
        double step = meanColumnStep(u);
        for (int j : {0, q / 2, q - 1}) EXPECT_LT(columnDiff(u, j, j + w - q), 0.5 * step + 3) << j;
        EXPECT_LT(columnDiff(u, w - 1, 0), 1.5 * step + 3);
        EXPECT_LT(columnDiff(d, w - 1, 0), 1.5 * meanColumnStep(d) + 3);
        int h = l.h;
        EXPECT_LT(rowDiff(l, h - 1, 0), 1.5 * meanRowStep(l) + 3);
        EXPECT_LT(rowDiff(r, h / 8, h / 8 + 3 * h / 4), 0.5 * meanRowStep(r) + 3);
        if (id.gallery == 4) {
            EXPECT_LT(u.alpha(w / 2, u.h - 1), 40);
            EXPECT_GT(u.alpha(w / 2, 0), 120);
        }
    }
}
