#pragma once
// The skinned push button of dialogs, sharing panels and the progress panel: a horizontal
// three-part image across the button, shown dimmed while pressed, with a white centred title.
#include <QPushButton>

class LVDialogButton : public QPushButton {
    Q_OBJECT
public:
    explicit LVDialogButton(QWidget* parent = nullptr);
    LVDialogButton(const QRect& frame, QWidget* parent = nullptr);

    // 0: the regular 31-point artwork; any other value: the 45-point "_big" artwork.
    int buttonSizeType() const { return _buttonSizeType; }
    void setButtonSizeType(int type);
    // The height of the artwork of the current size type.
    int artworkHeight() const { return _buttonSizeType == 0 ? 31 : 45; }
    // The three piece names of the current size type (left, centre, right).
    QStringList imageNames() const;

    // Both follow the button's current state when it is painted; kept as the points where the
    // artwork and the title are refreshed.
    void validateImages() { update(); }
    void validateTitle() { update(); }
    void setTitle(const QString& title);
    QString title() const { return text(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int _buttonSizeType = 0;
};
