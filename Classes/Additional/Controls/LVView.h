#pragma once
// The dark panel background of tool panels, bars and dialogs: an optional fill colour under one of
// five nine-part skins. It swallows mouse clicks so that nothing beneath it reacts.
#include <QBrush>
#include <QColor>
#include <QWidget>
#include <array>

class LVView : public QWidget {
    Q_OBJECT
public:
    explicit LVView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return _backgroundColor; }
    // Does not redraw by itself, as callers set it before the view is shown or redraw it anyway.
    void setBackgroundColor(const QColor& c) { _backgroundColor = c; }
    // A pattern (or any brush) painted over the colour; no brush paints nothing.
    void setBackgroundBrush(const QBrush& b) { _backgroundBrush = b; }
    QBrush backgroundBrush() const { return _backgroundBrush; }
    int type() const { return _type; }
    void setType(int type);

    // The nine piece names of a skin type (top-left first); empty names for a type with no artwork.
    static std::array<QString, 9> skinPieces(int type);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QColor _backgroundColor;
    QBrush _backgroundBrush;
    int _type = -1;
};
