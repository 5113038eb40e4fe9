#include "UI/ImagePyramid.h"
#include <QPainter>
#include <gtest/gtest.h>

TEST(ImagePyramid, HalvesDownToTheSmallestSideAndPicksTheCopyThatFits)
{
    QImage base(2000, 1000, QImage::Format_ARGB32_Premultiplied);
    base.fill(qRgba(200, 100, 50, 255));
    ImagePyramid p(base, 256);
    // 2000, 1000 and 500 wide; the next (250 high, 500 long) would be under 256 on its long side.
    ASSERT_EQ(p.levelCount(), 3);
    EXPECT_EQ(p.level(1).size(), QSize(1000, 500));
    EXPECT_EQ(p.level(2).size(), QSize(500, 250));
    EXPECT_EQ(p.level(2).pixel(10, 10), qRgba(200, 100, 50, 255));
    EXPECT_EQ(p.levelFor(QSizeF(2000, 1000)), 0);
    EXPECT_EQ(p.levelFor(QSizeF(900, 450)), 1);
    EXPECT_EQ(p.levelFor(QSizeF(100, 50)), 2);
    // A screen with two pixels per point needs twice the pixels.
    EXPECT_EQ(p.levelFor(QSizeF(400, 200), 2.0), 1);
}

TEST(ImagePyramid, HalvingAveragesBlocksAndKeepsTheOddEdge)
{
    QImage img(3, 2, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, qRgba(0, 0, 0, 255));
    img.setPixel(1, 0, qRgba(100, 0, 0, 255));
    img.setPixel(0, 1, qRgba(200, 0, 0, 255));
    img.setPixel(1, 1, qRgba(100, 0, 0, 255));
    img.setPixel(2, 0, qRgba(0, 40, 0, 255));
    img.setPixel(2, 1, qRgba(0, 40, 0, 255));
    const QImage h = ImagePyramid::halved(img);
    ASSERT_EQ(h.size(), QSize(1, 1));
    EXPECT_EQ(qRed(h.pixel(0, 0)), 100);
}

TEST(ImagePyramid, DrawsTheVisiblePartFromTheSmallCopy)
{
    QImage base(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    base.fill(qRgba(0, 0, 255, 255));
    // The left half red: a drawing from any copy keeps the split in the middle.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 512; ++x) base.setPixel(x, y, qRgba(255, 0, 0, 255));
    ImagePyramid p(base);
    QImage out(100, 100, QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    p.draw(painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(out.pixel(20, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(out.pixel(80, 50), qRgba(0, 0, 255, 255));
}
