#pragma once
// A push button with a number attached (the blog button of the Tumblr panel).
#include <QPushButton>
#include <QVariant>

class QDButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QVariant presetType() const { return m_presetType; }
    void setPresetType(const QVariant& v) { m_presetType = v; }

private:
    QVariant m_presetType;
};
