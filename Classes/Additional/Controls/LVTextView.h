#pragma once
// The one-line text field of every panel, skinned for the dark panels. A style number picks what
// the field accepts: plain short text, an integer with a range, the search field with its
// magnifier and clear button, a longer text, or the value box of a parameter slider. Every edit
// is checked against the style before it reaches the text; numeric styles commit their value when
// the field loses the focus and announce it with "LVTextViewStartIntValueUserDidChange".
#include "Foundation/MainQueue.h"
#include <QFont>
#include <QLineEdit>
#include <QVariantMap>
#include <cstdint>

class QLabel;
class QPushButton;
class LVTextView;


class LVTextViewTextDelegate {
public:
    virtual ~LVTextViewTextDelegate() = default;
    // Every accepted change of the text.
    virtual void textDidChangeInTextView(LVTextView* textView) = 0;
    // The slider parameters of a value box: "kMinValue", "kMaxValue", "kShowNegativeValue". A
    // delegate without them answers an empty map.
    virtual QVariantMap getParamsDictionaryForSlider() { return {}; }
    virtual bool hasParamsDictionaryForSlider() const { return false; }
};

class LVTextView : public QLineEdit {
    Q_OBJECT
public:
    explicit LVTextView(QWidget* parent = nullptr);
    LVTextView(const QRect& frame, QWidget* parent = nullptr);
    ~LVTextView() override;

    LVTextViewTextDelegate* textDelegate() const { return _textDelegate; }
    void setTextDelegate(LVTextViewTextDelegate* d) { _textDelegate = d; }
    int style() const { return _style; }
    void setStyle(int style);
    QFont font() const { return _font; }
    // Takes effect at the next setStyle.
    void setFont(const QFont& f) { _font = f; }
    void setTextColor(const QColor& c);
    QVariantMap paramsForSliderString() const { return _paramsForSliderString; }
    void setParamsForSliderString(const QVariantMap& p) { _paramsForSliderString = p; }

    // ---- Integer value.
    int64_t minIntValue() const { return _minIntValue; }
    int64_t maxIntValue() const { return _maxIntValue; }
    int64_t startIntValue() const { return _startIntValue; }
    void setMinIntValue(int64_t v);
    void setMaxIntValue(int64_t v);
    void setStartIntValue(int64_t v);
    // The committed value's text, not what is visible.
    QString stringValue() const;
    // Takes the leading integer of the string as the committed value.
    void setStringValue(const QString& s);
    void resetVisibleText();

    // ---- Secure mode.
    bool sequired() const { return _sequired; }
    void setSequired(bool on) { _sequired = on; }
    QString originalPassword() const { return _originalPassword; }
    void setOriginalPassword(const QString& s);
    QString cryptedPassword() const;
    void setCryptedPassword(const QString& s);

    // ---- Search style.
    QPushButton* closeButton() const { return _closeButton; }
    bool isSelected() const { return _isSelected; }
    void validateCloseButton();
    void resetTextButtonClick();
    void clearSearchField();

    // ---- The edit check, open for callers that change the text on the user's behalf.
    // `replacement` null means a change of attributes only.
    bool shouldChangeTextInRange(int start, int length, const QString* replacement);
    bool isCorrectedString(const QString& candidate);
    // Applies an edit as typing would: checked, then applied, then reported.
    bool replaceRange(int start, int length, const QString& replacement);
    void postNotification();
    // Ends editing when a click lands outside the field.
    void resignFirstResponderFromNotification(const QPoint& windowPoint);

    // The integer value of a text: its leading integer, 0 when there is none.
    static int64_t leadingInteger(const QString& s);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void initialize();
    void validateInterior();
    void initializeSearchBar();
    void didChangeText();
    void becomeFirstResponder();
    void resignFirstResponder();
    void selectWholeText();
    void endEditing();

    LVTextViewTextDelegate* _textDelegate = nullptr;
    int _style = 0;
    QColor _textColor;
    int64_t _minIntValue = 1, _maxIntValue = 50000, _startIntValue = 500;
    bool _sequired = false;
    QString _originalPassword;
    QPushButton* _closeButton = nullptr;
    QLabel* _searchIcon = nullptr;
    bool _isSelected = false;
    QFont _font;
    QVariantMap _paramsForSliderString;
    DelayedCall m_selectWhole;
    bool m_ending = false;
};
