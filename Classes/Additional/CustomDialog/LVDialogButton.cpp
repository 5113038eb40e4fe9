/*
 * Paints a push button from three horizontal skin pieces and a white title. The setters store
 * their value and then request a repaint, and the paint handler reads the size type, the pressed
 * state and the enabled state afresh, so nothing drawn is cached.
 */
#include "Additional/CustomDialog/LVDialogButton.h"
#include "UI/SkinImage.h"
#include <QPainter>

LVDialogButton::LVDialogButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

LVDialogButton::LVDialogButton(const QRect& frame, QWidget* parent)
    : LVDialogButton(parent)
{
    setGeometry(frame);
}

void LVDialogButton::setButtonSizeType(int type)
{
    _buttonSizeType = type;
    validateImages();
}

QStringList LVDialogButton::imageNames() const
{
    const QString suffix = _buttonSizeType == 0 ? QString() : QStringLiteral("_big");
    return {"btn_left" + suffix, "btn_center" + suffix, "btn_right" + suffix};
}

void LVDialogButton::setTitle(const QString& title)
{
    setText(title);
    validateTitle();
}

void LVDialogButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QStringList names = imageNames();
    // The pressed look is the same artwork at 0.6 opacity.
    p.setOpacity(isDown() ? 0.6 : 1.0);
    SkinImage::drawThreePart(p, QRectF(rect()), names[0], names[1], names[2], false);
    // Setting the opacity again keeps the title at full strength while the button is pressed. A
    // disabled button has only its title halved.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.setPen(Qt::white);
    p.setFont(font());
    // The title sits 2 points above the optical centre of the artwork.
    p.drawText(QRectF(rect()).translated(0, -2), Qt::AlignCenter, text());
}
