/*
 * Draws a checkable button by hand: the artwork first, then the title over it. The checked state
 * picks the artwork through imageName(), which feeds both the painting and the "imageName"
 * property, while the enter and leave handlers keep the hover flag that colours the title.
 */
#include "Additional/Controls/LVToolButton.h"
#include "UI/SkinImage.h"
#include <QEnterEvent>
#include <QPainter>

namespace {
constexpr int kSidePadding = 8;
constexpr int kHeight = 26;
}

LVToolButton::LVToolButton(const QString& title, const QString& imageBaseName, QWidget* parent)
    : QPushButton(title, parent)
    , m_base(imageBaseName)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set once by hand, because toggled fires on later changes and not for the initial unchecked
    // state.
    setProperty("imageName", imageName());
    connect(this, &QPushButton::toggled, this, [this] { setProperty("imageName", imageName()); });
}

QString LVToolButton::imageName() const
{
    return m_base + (isChecked() ? QStringLiteral("_on") : QStringLiteral("_off"));
}

QSize LVToolButton::sizeHint() const
{
    // A title 40 wide asks for 56 by 26, and the fixed size policy makes layouts keep to that.
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * kSidePadding, kHeight);
}

void LVToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.45);
    p.drawImage(QRectF(rect()), SkinImage::named(imageName(), devicePixelRatioF()));
    // The title gets its own opacity: it stays full while the button is pressed and fades less
    // than the artwork when disabled.
    p.setOpacity(isEnabled() ? 1.0 : 0.6);
    // Dark text on the lit face; on the plain face white, orange under the pointer.
    QColor text = isChecked() ? QColor(25, 25, 25) : Qt::white;
    if (!isChecked() && m_hover && isEnabled()) text = QColor(255, 186, 31);
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, this->text());
}

void LVToolButton::enterEvent(QEnterEvent* e)
{
    m_hover = true;
    update();
    QPushButton::enterEvent(e);
}

void LVToolButton::leaveEvent(QEvent* e)
{
    m_hover = false;
    update();
    QPushButton::leaveEvent(e);
}
