// Printing the picture: one page, the picture fitted in the imageable area, margins on their sides.
#include "Graphics/Image.h"
#include "MyDocument/MyDocument.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
ImagePtr picture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 200);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255;
    return Image::fromPixels(std::move(px), w, h);
}
}

TEST(PrintTest, MarginsTakeWidthsForTheSidesAndHeightsForTopAndBottom)
{
    // A landscape-shaped paper makes swapped margins show: 800 × 500 with the imageable area
    // starting 10 from the left and 20 from the top, 760 wide and 450 high.
    const QMarginsF m = MyDocument::imageableMargins(QSizeF(800, 500), QRectF(10, 20, 760, 450));
    EXPECT_EQ(m, QMarginsF(10, 20, 30, 30));
}

TEST(PrintTest, ThePictureIsScaledDownToFitAndCentredButNeverEnlarged)
{
    const QRectF area(0, 0, 500, 700);
    const struct {
        const char* name;
        QSizeF picture;
        QRectF expected;
    } cases[] = {
        {"wide and large", QSizeF(2000, 1000), QRectF(0, 225, 500, 250)},
        {"tall and large", QSizeF(1000, 2800), QRectF(125, 0, 250, 700)},
        {"small", QSizeF(100, 50), QRectF(200, 325, 100, 50)},
        {"empty", QSizeF(0, 0), QRectF()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyDocument::fittedPictureRect(c.picture, area), c.expected);
    }
}

TEST(PrintTest, PrintingToPdfMakesOnePageWithThePicture)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A picture far larger than the page, so that it has to be scaled down.
    ASSERT_TRUE(MyDocument::printImage(picture(3000, 1000), &printer));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // One page object, and the picture in it as an image.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    EXPECT_TRUE(bytes.contains("/Subtype /Image"));
    // The page layout kept the imageable area: the paint area lies inside the paper.
    const QRectF paint = printer.pageLayout().paintRectPoints();
    const QRectF paper = printer.pageLayout().fullRectPoints();
    EXPECT_TRUE(paper.contains(paint));

    EXPECT_FALSE(MyDocument::printImage(nullptr, &printer));
}
