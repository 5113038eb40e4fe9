/*
 * Tests the photo frames from single pieces up to whole renders: border thickness, overlays,
 * thumbnails, missing pieces, faded piece ends, the catalogue's rows and the cache of pieces. Most
 * tests make a frame directly with frame() and draw it with framed(), which runs one complete
 * render and can be called again on the same frame. Tests that render a frame first call
 * useBuiltBundle(), since the pieces come from the bundle. The thumbnail tests count posted
 * notifications instead, through an observer that refers to a local counter and so must be removed
 * before the test ends.
 */
#include "BuiltBundle.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ScreenInfo.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/Additional/BundleCache.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using Rgba = std::array<int, 4>;

// A picture of one colour. Rgba lists alpha last, but the pixel bytes hold it first, so c[3] is
// written before red, green and blue; pixelAt() below turns the order back.
ImagePtr solidPicture(int w, int h, Rgba c)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < w * h; ++i) data.insert(data.end(), {uint8_t(c[3]), uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return Image::fromPixels(std::move(data), w, h);
}

Rgba pixelAt(const ImagePtr& img, int x, int y)
{
    const uint8_t* p = img->data() + (size_t(x) + size_t(y) * img->pixelWidth()) * 4;
    return {p[1], p[2], p[3], p[0]};
}

// Makes a frame without going through the catalogue, so a test can pick any gallery and number,
// even a pair with no pieces such as gallery 9, number 99.
std::unique_ptr<PP_OV_Frame> frame(int gallery, int number, bool under = false, bool simple = false, float scale = 1)
{
    auto f = std::make_unique<PP_OV_Frame>(nullptr, 0);
    f->setup_name(QStringLiteral("Test Frame"), QStringLiteral("Test"), gallery, number, under, simple, scale);
    f->set_silent_mode(true);
    return f;
}

// Runs one whole render: settings first, then prepare() with the picture, the drawing, and
// freeMemory() last. The result is held by its own pointer and is still read after freeMemory().
ImagePtr framed(PP_OV_Frame& f, const ImagePtr& picture, double width = 100, bool thumbnail = false)
{
    f.param_1()->setValue(width);
    // Both flags are set on every call, to false as well, so a frame that has just drawn a
    // thumbnail goes back to a full-size render on the next call.
    f.set_preview_mode(thumbnail);
    f.setIsSmallPreview(thumbnail);
    f.prepare(picture);
    ImagePtr out = f.custom_process_function();
    f.freeMemory();
    return out;
}

} // namespace

TEST(PhotoFrames, BorderThicknessFollowsTheCornerWidth)
{
    useBuiltBundle();
    // The expected sizes are pixel counts for a screen factor of 1; with another factor the test
    // stops here instead of comparing.
    ASSERT_EQ(ScreenInfo::backingScaleFactor(), 1.0);
    const ImagePtr picture = solidPicture(400, 300, {200, 30, 30, 255});
    // "Classic Frame 1": a 300-pixel corner at scale 1 gives (400 + 300) × 150 / 5000 = 21 at
    // Width 100; "Photo Border 1": a 64-pixel corner at scale 5 gives 22.4, drawn 22.
    struct Case {
        int gallery, number;
        bool under;
        float scale;
        double width;
        // Canvas and border are rounded apart: the canvas grows by twice the unrounded thickness.
        // At Width 50 the thickness is 10.5, drawn 11, yet the width is 400 + 21 = 421 and not
        // 422. At scale 5 the half corner is 64 · 5 / 2 = 160, so 700 · 160 / 5000 = 22.4 and the
        // width is 400 + 44.8, rounded to 445.
        int cw, ch, border;
    } cases[] = {
        {1, 1, false, 1, 100, 442, 342, 21}, {1, 1, false, 1, 50, 421, 321, 11},  {1, 1, false, 1, 200, 484, 384, 42},
        {3, 1, false, 5, 100, 445, 345, 22}, {4, 1, true, 1, 100, 400, 300, 0},   {4, 1, true, 1, 200, 400, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "f" << c.number << "_g" << c.gallery << " width " << c.width);
        auto f = frame(c.gallery, c.number, c.under, false, c.scale);
        ImagePtr out = framed(*f, picture, c.width);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), c.cw);
        EXPECT_EQ(out->pixelHeight(), c.ch);
        // Frames drawn over the picture have border 0: the canvas stays 400 × 300 at Width 100 and
        // at 200 alike, and there is no inside or outside to sample.
        if (c.border > 0) {
            // The picture fills the inside; the border is the frame's own colour.
            EXPECT_EQ(pixelAt(out, c.cw / 2, c.ch / 2), (Rgba{200, 30, 30, 255}));
            EXPECT_EQ(pixelAt(out, c.border + 2, c.border + 2), (Rgba{200, 30, 30, 255}));
            // Samples the middle of the left border, and the next line the middle of the bottom
            // one, so a border drawn on the top and left only would fail.
            EXPECT_NE(pixelAt(out, c.border / 2, c.ch / 2), (Rgba{200, 30, 30, 255}));
            EXPECT_NE(pixelAt(out, c.cw / 2, c.ch - 1 - c.border / 2), (Rgba{200, 30, 30, 255}));
        }
    }
}

TEST(PhotoFrames, OverlayFramesDrawOverThePictureEdges)
{
    useBuiltBundle();
    auto f = frame(4, 2, true); // black grunge edge
    ImagePtr out = framed(*f, solidPicture(400, 300, {250, 250, 250, 255}));
    ASSERT_TRUE(out);
    EXPECT_EQ(pixelAt(out, 200, 150), (Rgba{250, 250, 250, 255}));
    // The picture's red is 250, so a value below 60 one pixel from the edge can only come from the
    // frame. The centre, checked above, must keep the picture's colour exactly.
    EXPECT_LT(pixelAt(out, 1, 150)[0], 60);
    EXPECT_LT(pixelAt(out, 200, 298)[0], 60);
}

TEST(PhotoFrames, ThumbnailIsAlwaysTheSmallPreviewSize)
{
    useBuiltBundle();
    // The third pair has no pieces in the bundle: the thumbnail size must not depend on a border
    // being there. The 90 × 40 source is also smaller than the result and of another shape.
    for (auto [gallery, number, under] : {std::tuple{1, 3, false}, std::tuple{4, 10, true}, std::tuple{9, 99, false}}) {
        auto f = frame(gallery, number, under);
        ImagePtr out = framed(*f, solidPicture(90, 40, {10, 200, 10, 255}), 100, true);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), 176);
        EXPECT_EQ(out->pixelHeight(), 132);
        EXPECT_EQ(pixelAt(out, 88, 66), (Rgba{10, 200, 10, 255}));
    }
}

TEST(PhotoFrames, MissingPiecesGiveNoBorderButStillRender)
{
    useBuiltBundle();
    auto f = frame(9, 99);
    // A missing piece is answered with null, not with an empty picture, and the render below has
    // to cope with that for every piece.
    EXPECT_EQ(f->load_image(QStringLiteral("ul")), nullptr);
    EXPECT_FALSE(f->has_custom_preview_file());
    ImagePtr out = framed(*f, solidPicture(40, 30, {1, 2, 3, 255}));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 40);
    EXPECT_EQ(out->pixelHeight(), 30);
    // The opposite corners have the picture's colour and the size is unchanged, so the border is
    // really 0 wide and not just transparent.
    EXPECT_EQ(pixelAt(out, 0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(out, 39, 29), (Rgba{1, 2, 3, 255}));
}

TEST(PhotoFrames, FadedPieces)
{
    // An opaque 8 × 2 piece with distinct columns.
    std::vector<uint8_t> px;
    // Red tells the columns apart: 10 in the first up to 80 in the last, so a sampled red shows
    // which piece column was copied.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) px.insert(px.end(), {255, uint8_t(10 * (x + 1)), 100, 200});
    ImagePtr piece = Image::fromPixels(px, 8, 2);

    // Right part with the full width: shifted right by one column (the last one is cut), the
    // first four columns fading in from transparent.
    ImagePtr right = PP_OV_Frame::makeGradientedImage(piece, 1, 4, 8);
    // The arguments after the piece are the side (0 left, 1 right, 2 up, 3 down), the length of
    // the faded band and the length of the part kept.
    ASSERT_TRUE(right);
    ASSERT_EQ(right->pixelWidth(), 8);
    auto at = [](const ImagePtr& img, int x, int y) { return pixelAt(img, x, y); };
    EXPECT_EQ(at(right, 0, 1)[3], 0);
    // Column 1 holds piece column 0 at f = 64: a2 = 255·64 >> 8 = 63, alpha 63·255 >> 8 = 62.
    EXPECT_EQ(at(right, 1, 0), (Rgba{(63 * 10) >> 8, (63 * 100) >> 8, (63 * 200) >> 8, 62}));
    // Halfway through the band of four, f = 256 · 2 / 4 = 128, so a2 = 255 · 128 >> 8 = 127 and
    // the alpha is 126.
    EXPECT_EQ(at(right, 2, 0)[3], (127 * 255) >> 8);
    // Past the band the pixels are copied unchanged. Column 5 holds piece column 4, red 50; column
    // 7 holds piece column 6, red 70, and the piece's last column, red 80, is the one cut off.
    EXPECT_EQ(at(right, 5, 0), (Rgba{50, 100, 200, 255}));
    EXPECT_EQ(at(right, 7, 0), (Rgba{70, 100, 200, 255}));

    // Left part of three columns, its last column faded: f = 256 − 256·0/1 = 256 keeps it.
    ImagePtr left = PP_OV_Frame::makeGradientedImage(piece, 0, 2, 3);
    ASSERT_EQ(left->pixelWidth(), 3);
    EXPECT_EQ(at(left, 0, 0), (Rgba{10, 100, 200, 255}));
    // Even at f = 256 the second shift by 8 costs one step: 255 · 255 >> 8 = 254. Only pixels
    // outside the band keep alpha 255, as column 0 does.
    EXPECT_EQ(at(left, 1, 0)[3], 254); // f = 256 on the first band column: (255·256 >> 8)·255 >> 8
    EXPECT_EQ(at(left, 2, 0)[3], (127 * 255) >> 8);

    // Up keeps the top rows and fades the last; down keeps the bottom rows and fades the first.
    std::vector<uint8_t> tall;
    for (int y = 0; y < 6; ++y) tall.insert(tall.end(), {255, uint8_t(40 * y), 0, 0});
    ImagePtr column = Image::fromPixels(tall, 1, 6);
    ImagePtr up = PP_OV_Frame::makeGradientedImage(column, 2, 2, 4);
    ImagePtr down = PP_OV_Frame::makeGradientedImage(column, 3, 2, 4);
    ASSERT_EQ(up->pixelHeight(), 4);
    EXPECT_EQ(at(up, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(up, 0, 3)[3], (127 * 255) >> 8);
    EXPECT_EQ(at(down, 0, 0)[3], 0);
    // Down keeps rows 2 to 5 of the six, so its last row is the piece's last, red 40 · 5 = 200.
    // Unlike the right part above, it is not shifted by one.
    EXPECT_EQ(at(down, 0, 3), (Rgba{200, 0, 0, 255}));
    // A missing piece passes through as null, so a caller need not test for it before fading.
    EXPECT_EQ(PP_OV_Frame::makeGradientedImage(nullptr, 0, 2, 3), nullptr);
}

TEST(PhotoFrames, KeepsTheFirstThumbnail)
{
    auto f = frame(1, 1);
    int posts = 0;
    // The observer listens to this frame only, and &posts serves as its key for removal. The
    // callback writes to the local counter, hence the removal at the end.
    NotificationCenter::defaultCenter().addObserver(&posts, kPostProcessPreviewImageDidChangeNotification, f.get(),
                                                    [&](const Notification&) { ++posts; });
    ImagePtr a = solidPicture(2, 2, {1, 1, 1, 255}), b = solidPicture(2, 2, {2, 2, 2, 255});
    f->setPreviewImage(a);
    f->setPreviewImage(b);
    // The second picture is refused without a notice, because one is already held.
    EXPECT_EQ(posts, 1);
    f->setPreviewImage(nullptr);
    f->setPreviewImage(b);
    // Clearing posts a notice of its own and makes room again, so the same picture refused before
    // is now taken: 1 + 1 + 1 = 3.
    EXPECT_EQ(posts, 3);
    NotificationCenter::defaultCenter().removeObserver(&posts);
}

TEST(PhotoFrames, TheShippedThumbnailIsReadOnceOnAWorkerAndAnnounced)
{
    useBuiltBundle();
    std::unique_ptr<PostProcess> shipped;
    for (const CatalogueRow& row : catalogueRows()) {
        auto e = row.make(row.position);
        // Any frame with a shipped preview will do, so the first one found is taken out of the
        // loop and kept alive for the rest of the test.
        if (e->isFrame() && e->has_custom_preview_file()) {
            shipped = std::move(e);
            break;
        }
    }
    ASSERT_TRUE(shipped);
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(&posts, kPostProcessPreviewImageDidChangeNotification,
                                                    shipped.get(), [&](const Notification&) { ++posts; });
    // The strip's first question does not wait for the file; the answer comes with the notice.
    EXPECT_EQ(shipped->previewImage(), nullptr);
    // The notice can arrive only while this waits, so the counter needs no lock and the null
    // answer above cannot be overtaken.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return posts == 1; }));
    const ImagePtr first = shipped->previewImage();
    ASSERT_TRUE(first);
    EXPECT_GT(first->pixelWidth(), 0);
    // Asked again, the same picture, not the file read anew.
    EXPECT_EQ(shipped->previewImage(), first);
    // Still one notice: asking for a picture that is already held must not announce it again.
    EXPECT_EQ(posts, 1);
    NotificationCenter::defaultCenter().removeObserver(&posts);

    // An entry that goes before its file is read hears nothing and breaks nothing.
    auto early = catalogueRows().back().make(catalogueRows().back().position);
    if (early->has_custom_preview_file()) early->previewImage();
    early.reset();
    // The condition never holds, so this waits out its whole limit and gives a read still under
    // way the time to finish after its entry is gone.
    TestSupport::spinUntil([] { return false; }, 200);
}

TEST(PhotoFrames, CatalogueHoldsTheFortyOneFramesLast)
{
    useBuiltBundle();
    std::map<int, std::unique_ptr<PostProcess>> frames;
    for (const CatalogueRow& row : catalogueRows()) {
        auto e = row.make(row.position);
        if (e->isFrame()) frames[row.position] = std::move(e);
    }
    // The map has one frame per position, so 41 frames with 172 as the first key and 212 as the
    // last leave no gap: 212 − 172 + 1 = 41.
    ASSERT_EQ(frames.size(), 41u);
    EXPECT_EQ(frames.begin()->first, 172);
    EXPECT_EQ(frames.rbegin()->first, 212);
    // The catalogue's frame at a row's position answers that row.
    auto expectFrame = [&](const FrameEntry& row) {
        ASSERT_EQ(frames.count(row.position), 1u) << row.name;
        // Looked up with [] only after the count above, which would otherwise add an empty entry
        // to the map. A failed ASSERT leaves just this lambda, and the next row is still checked.
        auto* f = dynamic_cast<PP_OV_Frame*>(frames[row.position].get());
        ASSERT_TRUE(f) << row.name;
        EXPECT_EQ(f->get_name(), row.name);
        EXPECT_EQ(f->get_categorie(), row.category);
        EXPECT_EQ(f->gal_idx(), row.gallery);
        EXPECT_EQ(f->frame_idx(), row.frame);
        EXPECT_EQ(f->imageUnderFrame(), row.imageUnderFrame);
        EXPECT_EQ(f->simpleFrame(), row.simpleFrame);
        EXPECT_EQ(f->scale(), row.scale);
        // The file name uses the frame's number in its gallery, not the one in its title: "Photo
        // Border 3" is frame 6 of gallery 3, so its file is f6_g3_preview.
        EXPECT_EQ(f->custom_preview_file(), QStringLiteral("f%1_g%2_preview").arg(row.frame).arg(row.gallery));
    };
    ASSERT_EQ(frameEntries().size(), 41u);
    for (const FrameEntry& row : frameEntries()) expectFrame(row);
    // A few frames against the values the galleries have always shown.
    const FrameEntry spots[] = {{172, "Photo Border 1", "Photo Borders", 3, 1, false, false, 5},
                                {174, "Photo Border 3", "Photo Borders", 3, 6, false, false, 5},
                                {175, "G&A Frame 1", "Grunge&Analog", 4, 1, true, false, 1},
                                {178, "G&A Frame 4", "Grunge&Analog", 4, 4, true, true, 1},
                                {182, "G&A Frame 8", "Grunge&Analog", 4, 9, true, false, 1},
                                {183, "G&A Frame 9", "Grunge&Analog", 4, 10, true, true, 7},
                                {184, "G&A Frame 10", "Grunge&Analog", 4, 11, true, true, 5},
                                {185, "Art Frame 1", "Art", 2, 1, false, false, 1},
                                {200, "Art Frame 16", "Art", 2, 16, false, false, 1},
                                {205, "Classic Frame 5", "Classic", 1, 6, false, false, 1},
                                {210, "Classic Frame 10", "Classic", 1, 12, false, false, 1},
                                {212, "Classic Frame 12", "Classic", 1, 14, false, false, 1}};
    for (const FrameEntry& spot : spots) expectFrame(spot);
    for (auto& [position, e] : frames) {
        EXPECT_TRUE(e->has_custom_preview_file()) << position;
        EXPECT_TRUE(e->has_custom_process_function());
        EXPECT_FALSE(e->preview_view_needs_frame());
        EXPECT_EQ(e->param_1()->name(), "Width");
        EXPECT_EQ(e->param_1()->default_value(), 100);
    }
}

TEST(PhotoFrames, AroundAReducedPictureAFrameLooksLikeItsFullSizeReduced)
{
    // A frame's preview is drawn around the picture reduced by the preview step: it must look
    // like the full-size frame reduced, border and tiles in the same places.
    useBuiltBundle();
    std::vector<uint8_t> px;
    const int w = 1200, h = 900;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.insert(px.end(), {255, uint8_t(x * 255 / w), uint8_t(y * 255 / h), 90});
    // Red rises across and green rises down, so a picture placed a little off inside the frame
    // shows up in the difference below, which a flat colour would hide.
    const ImagePtr picture = Image::fromPixels(std::move(px), w, h);
    const int step = 3;
    const ImagePtr reduced = Image::fromPixels(resampleARGB(picture->data(), w, h, w / step, h / step), w / step, h / step);
    struct Case {
        int gallery, number;
        bool under;
    } cases[] = {{1, 1, false}, {2, 10, false}, {4, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gallery " << c.gallery << " frame " << c.number);
        auto f = frame(c.gallery, c.number, c.under);
        const ImagePtr full = framed(*f, picture), small = framed(*f, reduced);
        ASSERT_TRUE(full && small);
        // With "Classic Frame 1" the border is (1200 + 900) · 150 / 5000 = 63 at full size, giving
        // 1326, and 21 on the reduced picture, giving 442 = 1326 / 3. Rounding may cost a pixel
        // with other frames.
        EXPECT_NEAR(small->pixelWidth(), full->pixelWidth() / double(step), 1.0);
        EXPECT_NEAR(small->pixelHeight(), full->pixelHeight() / double(step), 1.0);
        const int sw = small->pixelWidth(), sh = small->pixelHeight();
        // Reduced to the small render's own size and not to a third, so that a pixel of rounding
        // cannot make the two buffers differ in length.
        const std::vector<uint8_t> fullReduced = resampleARGB(full->data(), full->pixelWidth(), full->pixelHeight(), sw, sh);
        double diff = 0;
        for (size_t i = 0; i < fullReduced.size(); ++i) diff += std::abs(int(fullReduced[i]) - int(small->data()[i]));
        // The mean difference over all bytes, alpha included. Resampling before or after the frame
        // is drawn never gives equal bytes, so a small average is allowed.
        EXPECT_LT(diff / double(fullReduced.size()), 8.0);
    }
}

// The pieces and their faded ends are kept between renders: renders one after another at other
// sizes and widths (whose faded ends differ) draw what each draws with nothing kept.
TEST(PhotoFrames, KeptPiecesDrawWhatFreshlyReadOnesDraw)
{
    useBuiltBundle();
    const ImagePtr large = solidPicture(300, 200, {40, 120, 220, 255});
    const ImagePtr small = solidPicture(90, 140, {10, 10, 10, 255});
    struct Render {
        const ImagePtr& picture;
        double width;
        bool thumbnail;
    };
    // Each render differs from the one before in picture and width, and the thumbnail sits in the
    // middle, so a faded end kept for one width would show if it were used for another.
    const Render renders[] = {{large, 150, false}, {small, 60, false}, {large, 100, true}, {small, 200, false}};
    for (const auto& [gallery, number] : {std::pair{1, 1}, std::pair{2, 14}}) {
        auto f = frame(gallery, number);
        std::vector<ImagePtr> fresh;
        for (const Render& r : renders) {
            // Cleared before every render, so each picture in fresh is drawn from pieces read
            // anew. The second loop clears once at its start, and its later renders find what the
            // earlier ones left.
            BundleCache::clear();
            fresh.push_back(framed(*f, r.picture, r.width, r.thumbnail));
        }
        BundleCache::clear();
        for (size_t i = 0; i < std::size(renders); ++i) {
            const ImagePtr kept = framed(*f, renders[i].picture, renders[i].width, renders[i].thumbnail);
            ASSERT_TRUE(kept && fresh[i]);
            // Must hold before memcmp, which reads kept->byteCount() bytes from both pictures.
            ASSERT_EQ(kept->byteCount(), fresh[i]->byteCount());
            EXPECT_EQ(0, std::memcmp(kept->data(), fresh[i]->data(), kept->byteCount()))
                << "frame " << number << " gallery " << gallery << " render " << i;
        }
    }
}
