#pragma once
// A painter on a parent window with an owner that does what the editor does: mask undo steps
// reach the painter while it is open, and the brush panel's size changes reach the painter.
#include "Additional/Controls/QDScroller.h"
#include "CIPainter/CIMicroPaintView.h"
#include "CoreImage/CIContext.h"
#include "DrawingToolbarController/DrawingToolbarController.h"
#include "Foundation/UndoManager.h"
#include <QLabel>
#include <memory>

namespace {
[[maybe_unused]] ImagePtr solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = r;
        px[i + 2] = g;
        px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}

// The grey level of the mask image at working pixel (x, y), y up.
[[maybe_unused]] float greyAt(const CIImagePtr& mask, int x, int y)
{
    float px[4] = {};
    CIContext().render(mask, px, 16, {x, y, 1, 1}, kCIFormatRGBAf);
    return px[1];
}

[[maybe_unused]] std::vector<uint16_t> maskBytes(const CIImagePtr& mask)
{
    const PixelRect r = PixelRect::enclosing(mask->extent());
    std::vector<uint16_t> out(r.area() * 4);
    CIContext().render(mask, out.data(), r.width * 8, r, kCIFormatRGBA16);
    return out;
}

class PainterOwner : public CIMicroPaintViewOwner, public DrawingToolbarControllerDelegate {
public:
    CIMicroPaintView* painter = nullptr;
    DrawingToolbarController* panel = nullptr;
    CIImagePtr later;
    void applyMask(const CIImagePtr& mask) override
    {
        if (painter) painter->applyMask(mask);
        else later = mask;
    }
    CIImagePtr laterMaskApplying() const override { return later; }
    void setLaterMaskApplying(const CIImagePtr& m) override { later = m; }
    DrawingToolbarController* drawingToolbar() const override { return panel; }

    void applyButtonDidClick(DrawingToolbarController*) override {}
    void cancelButtonDidClick(DrawingToolbarController*) override {}
    void invertMaskForDrawingToolbarController(DrawingToolbarController*) override {}
    void drawingToolbarControllerShowMask(DrawingToolbarController*, bool) override {}
    void drawingToolbarControllerEraseMask(DrawingToolbarController*, bool) override {}
    void drawingToolbarControllerMoveImage(DrawingToolbarController*, bool) override {}
    void clearMaskForDrawingToolbarController(DrawingToolbarController*) override {}
    void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController*, double s) override
    {
        sizes.push_back(s);
        if (painter) painter->setBrushSize(s);
    }
    void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController*, double s) override { softness.push_back(s); }
    void drawingToolbarControllerOpacityDidChange(DrawingToolbarController*, double o) override { opacities.push_back(o); }
    QImage previewImageForDrawingToolbarController(DrawingToolbarController*, QSize size, double d, double s,
                                                   double o) override
    {
        return painter ? painter->previewImageWithSize(size, d, s, o) : QImage();
    }
    void drawingToolbarControllerApplyMask(DrawingToolbarController*, const CIImagePtr&) override {}
    std::vector<double> sizes, softness, opacities;
};

// A picture whose red grows to the right and green upward, blue `blue` throughout: a row or a
// channel put in the wrong place shows.
[[maybe_unused]] ImagePtr rampPicture(int w, int h, uint8_t blue)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 255 / std::max(1, w - 1));
            p[2] = uint8_t((h - 1 - y) * 255 / std::max(1, h - 1));
            p[3] = blue;
        }
    return Image::fromPixels(std::move(px), w, h);
}

// A window of `windowSize` holding a painter over a `w` × `h` picture (front red, back blue,
// unless pictures are given), laid out and fitted like the editor does it.
struct PainterFixture {
    PainterFixture(int w, int h, QSize windowSize = {1000, 700}, ImagePtr front = {}, ImagePtr back = {})
    {
        window.resize(windowSize);
        owner.panel = new DrawingToolbarController(&window);
        owner.panel->setDelegate(&owner);
        painter = new CIMicroPaintView(QRect(QPoint(0, 0), windowSize), front ? front : solidPicture(w, h, 255, 0, 0),
                                       back ? back : solidPicture(w, h, 0, 0, 255), &window);
        owner.painter = painter;
        painter->setUndoManager(&undo);
        painter->setOwner(&owner);
        const int panelWidth = DrawingToolbarController::kWidth;
        hBar = new QDScroller(Qt::Horizontal, &window);
        hBar->setGeometry(0, windowSize.height() - 18, windowSize.width() - panelWidth - 14, 18);
        vBar = new QDScroller(Qt::Vertical, &window);
        vBar->setGeometry(windowSize.width() - panelWidth - 18, 49, 18, windowSize.height() - 49 - 14);
        square = new QLabel(&window);
        painter->viewBoundsDidChange(painter->rect());
        painter->setControlVerticalScroller(vBar, hBar, square);
        painter->zoomToFitRect(QRectF(), false);
    }
    QWidget window;
    UndoManager undo;
    PainterOwner owner;
    CIMicroPaintView* painter = nullptr;
    QDScroller *hBar = nullptr, *vBar = nullptr;
    QLabel* square = nullptr;
};
} // namespace
