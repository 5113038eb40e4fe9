// Texture entries read and scale their bundle picture once per preview size, whichever instance
// and however often the thumbnails are rendered again; a full-size render reads its own.
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "BuiltBundle.h"
#include <gtest/gtest.h>

namespace {

ImagePtr grey(int w, int h)
{
    return Image::fromPixels(std::vector<uint8_t>(size_t(w) * h * 4, 200), w, h);
}

// Runs `f` on `picture` as a thumbnail (or at full size) and answers the texture it used.
const ImageEditable* textureOfRun(PP_ImageFilter& f, const ImagePtr& picture, bool thumbnail)
{
    f.on_preview_entered(); // keeps the texture after the run, so it can be looked at
    f.render(f.makeRun(picture, thumbnail ? RunMode::Thumbnail : RunMode::FullSize));
    return f.texture();
}

} // namespace

TEST(PreviewTexture, ReadOncePerSizeAndSharedByEveryRun)
{
    useBuiltBundle();
    auto make = [] {
        return std::make_unique<PP_ImageFilter>(nullptr, "Test", "Vignette2.jpg", 1, 0, "Test");
    };
    auto a = make(), b = make();
    const ImagePtr picture = grey(1000, 820); // thumbnail step 2
    const ImageEditable* first = textureOfRun(*a, picture, true);
    ASSERT_NE(first, nullptr);
    a->on_preview_exit();
    EXPECT_EQ(textureOfRun(*a, picture, true), first); // the strip renders it again
    EXPECT_EQ(textureOfRun(*b, picture, true), first); // another entry with the same texture
    b->on_preview_exit();

    const ImageEditable* other = textureOfRun(*b, grey(1000, 1220), true); // another thumbnail size
    EXPECT_NE(other, first);
    EXPECT_EQ(other->width() * other->height(), 500u * 610u);
    b->on_preview_exit();
    const ImageEditable* full = textureOfRun(*b, picture, false);
    EXPECT_NE(full, first);
    EXPECT_EQ(full->width(), 1000u);
    a->on_preview_exit();
    b->on_preview_exit();
}
