#pragma once
// The About window: version, build, the number of effects and the product's web address. It runs
// modally and is made anew each time.
#include "QuillmereViewController/QDAuxiliaryWindow.h"
#include <QLabel>

class QLabel;

// A label whose text is a link: the pointing hand over its whole area, a click opens the address.
class HyperlinkTextField : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkTextField(QWidget* parent = nullptr);
    // The label's text made of `text` linking to `url` (blue, underlined); only web addresses link.
    static QString hyperlinkFromString(const QString& text, const QUrl& url);
};

class AboutWindowController : public QDAuxiliaryWindow {
    Q_OBJECT
public:
    explicit AboutWindowController(QWidget* parent = nullptr);
    ~AboutWindowController() override;

    QLabel* versionLabel() const { return _versionLabel; }
    QLabel* buildLabel() const { return _buildLabel; }
    QLabel* effectsNumberLabel() const { return _effectsNumberLabel; }
    HyperlinkTextField* hyperlinkLabel() const { return _hyperlinkLabel; }

    void okButtonClick();

private:
    void awakeFromNib();
    void _delayedHyperlinkInitializer();

    HyperlinkTextField* _hyperlinkLabel = nullptr;
    QLabel* _versionLabel = nullptr;
    QLabel* _buildLabel = nullptr;
    QLabel* _effectsNumberLabel = nullptr;
};
