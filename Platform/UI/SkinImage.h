#pragma once
// Named control artwork from the bundle, and the three- and nine-part drawing the skinned views
// are built from. Artwork is looked up as "name.svg", then "name.png"; SVG pieces are rendered at
// their own size times the device pixel ratio and kept.
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <array>

namespace SkinImage {

// The named piece, or a null image when the bundle has none. `scale` is the device pixel ratio
// the piece is rendered for; the image's devicePixelRatio carries it.
QImage named(const QString& name, qreal scale = 1.0);
// The size of the named piece in points (empty when missing).
QSizeF sizeOf(const QString& name);

// Draws start cap, stretched middle, end cap along the long axis of `rect` (left to right, or top
// to bottom when `vertical`). Caps keep their own length, shrunk evenly when `rect` is shorter.
void drawThreePart(QPainter& p, const QRectF& rect, const QString& start, const QString& middle,
                   const QString& end, bool vertical);

// Draws a nine-part image over `rect`: corners at their own size, edges stretched along one axis,
// the centre stretched both ways. Order: top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right.
void drawNinePart(QPainter& p, const QRectF& rect, const std::array<QString, 9>& names);

// Forgets the rendered pieces (tests that swap the bundle folder).
void clearCache();
}
