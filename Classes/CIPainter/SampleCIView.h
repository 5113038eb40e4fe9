#pragma once
// The painter's drawing surface: shows one lazy image scaled into the view. The image is rendered
// once into a picture of its own size, and a change that touches only part of it re-renders
// and repaints only that part, so a brush dab costs its own square, not the whole picture.
// The view itself covers only the visible part of the zoomed picture (see realFrame).
#include "CoreImage/CIImage.h"
#include <QImage>
#include <QWidget>

class SampleCIView : public QWidget {
    Q_OBJECT
public:
    explicit SampleCIView(const QRect& frame, QWidget* parent = nullptr);

    CIImagePtr image() const { return _image; }
    // Shows `image`; only the part `dirtyRect` (in the image's y-up pixels) is rendered again when
    // the extent has not changed. An empty rectangle stands for the whole image.
    virtual void setImage(const CIImagePtr& image, const QRectF& dirtyRect);
    void setImage(const CIImagePtr& image) { setImage(image, QRectF()); }
    // The image scaled about the origin; the same image for a factor of exactly 1.
    static CIImagePtr scaledImageFromImage(const CIImagePtr& image, double scale);

    double scale() const { return _scale; }
    virtual void setScale(double s) { _scale = s; }
    QSizeF originalImageSize() const { return _originalImageSize; }

    // Where the whole picture lies, in the parent's coordinates (Qt's, y down); the view's own
    // geometry unless a subclass knows better.
    virtual QRectF realFrame() const { return QRectF(geometry()); }
    // Sent when the view's size changes (and at the first show).
    virtual void viewBoundsDidChange(const QRect& bounds) { (void)bounds; }

    // What is shown, at the image's own size.
    const QImage& displayedPicture() const { return m_display; }

protected:
    // Renders `part` of `image` into what is shown, without replacing the image held, and
    // repaints that part. For changes whose full image will be handed over later.
    void updateDisplayedRegion(const CIImagePtr& image, const QRectF& part);
    // Holds `image` as the one shown, whose pixels are already on screen.
    void adoptImage(const CIImagePtr& image) { _image = image; }
    // What is shown, for a subclass that writes a changed part straight into it (premultiplied
    // BGRA, the top row of displayedRect() first); repaintImageRect then puts that part on screen.
    QImage& displayBuffer() { return m_display; }
    PixelRect displayedRect() const { return m_displayRect; }
    // Converts a part written into what is shown (picture pixels, y up) from the picture's colour
    // profile to the screen's.
    void showInScreenColours(const PixelRect& part);
    void repaintImageRect(const QRectF& part);
    // The view rectangle showing the image's y-up pixel rectangle `r`.
    QRectF viewRectForImageRect(const QRectF& r) const;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

    QSizeF _originalImageSize;

private:
    void renderInto(const CIImagePtr& image, const PixelRect& r);

    CIImagePtr _image;
    QImage m_display;
    PixelRect m_displayRect;
    double _scale = 1;
    QRect _lastBounds;
};
