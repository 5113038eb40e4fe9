/*
 * Paints a panel background in layers, colour first, then brush, then the nine-part skin that the
 * type selects. The setters store what paintEvent reads, and the mouse handlers accept their
 * events so that these stop here.
 */
#include "Additional/Controls/LVView.h"
#include "UI/SkinImage.h"
#include <QMouseEvent>
#include <QPainter>

LVView::LVView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void LVView::setType(int type)
{
    // Setting the same type again costs no repaint. The initial -1 has no skin, so a new view
    // paints none until a type from 1 to 5 is set.
    if (type == _type) return;
    _type = type;
    update();
}

std::array<QString, 9> LVView::skinPieces(int type)
{
    // Panels open on the right (1, 4, 5) repeat the centre column where a right column would be.
    const std::array<QString, 3> adjMid = {"adj_left_center", "adj_center_center", "adj_center_center"};
    const std::array<QString, 3> adjBottom = {"adj_left_bottom", "adj_center_bottm", "adj_center_bottm"};
    const std::array<QString, 3> dlgMid = {"dialog_left_center", "dialog_center_center", "dialog_right_center"};
    const std::array<QString, 3> dlgBottom = {"dialog_left_bottom", "dialog_center_bottom", "dialog_right_bottom"};
    // Lays the rows out top, middle, bottom, so a piece sits at 3 * row + column: the right piece
    // of the middle row is index 5.
    auto join = [](const std::array<QString, 3>& a, const std::array<QString, 3>& b, const std::array<QString, 3>& c) {
        return std::array<QString, 9>{a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    };
    switch (type) {
    case 1: return join({"adj_left_top", "adj_center_top", "adj_center_top"}, adjMid, adjBottom);
    case 2: return join({"dialog_left_top", "dialog_center_top", "dialog_right_top"}, dlgMid, dlgBottom);
    // Differs from type 2 in the top row alone, just as type 4 differs from type 1.
    case 3: return join({"not_left_top", "not_center_top", "not_right_top"}, dlgMid, dlgBottom);
    case 4: return join({"adj_left_top_s", "adj_center_top_s", "adj_center_top_s"}, adjMid, adjBottom);
    case 5: {
        const std::array<QString, 3> row = {"drawing_left_center", "drawing_center_center", "drawing_center_center"};
        return join(row, row, row);
    }
    default: return {};
    }
}

void LVView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A default QColor is invalid and fills nothing. LVDialog's overlay relies on this layer: it
    // is type 0, so its translucent black is painted with no skin on top.
    if (_backgroundColor.isValid()) p.fillRect(rect(), _backgroundColor);
    if (_backgroundBrush.style() != Qt::NoBrush) p.fillRect(rect(), _backgroundBrush);
    if (_type >= 1 && _type <= 5) SkinImage::drawNinePart(p, QRectF(rect()), skinPieces(_type));
}

void LVView::mousePressEvent(QMouseEvent* e)
{
    // QWidget's own handler would ignore the event and let it travel on to the parent, so the base
    // class is not called.
    e->accept();
}

void LVView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

void LVView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}

void LVView::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}
