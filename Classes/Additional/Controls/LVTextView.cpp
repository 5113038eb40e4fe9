/*
 * Implements a text field that decides itself which edits get in. Typing, pasting, input-method
 * commits and drops end in replaceRange, which asks shouldChangeTextInRange, sets the text and
 * calls didChangeText to mask it and tell the delegate. Gaining focus runs becomeFirstResponder,
 * which loads slider limits and listens for clicks elsewhere; losing it runs resignFirstResponder,
 * which tidies the text, commits the integer of style 1 and stops listening. The visible text,
 * _startIntValue and _originalPassword are separate states: the number may lag behind the text
 * while editing, and in secure mode the text holds only bullets.
 */
#include "Additional/Controls/LVTextView.h"
#include "Additional/NotificationNames.h"
#include <algorithm>
#include "Foundation/NotificationCenter.h"
#include "UI/SkinImage.h"
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>

namespace {
// One bullet stands for one UTF-16 unit of the clear text, so a position in the visible text is
// also a position in _originalPassword.
const QChar kBullet(0x25CF);
constexpr int kSkinHeight = 23;

// Characters as the user counts them: a pair of surrogates is one.
qsizetype characterCount(const QString& s)
{
    // One emoji outside the basic plane has size 2 and one low surrogate, so it counts as 1.
    qsizetype n = s.size();
    for (QChar c : s)
        if (c.isLowSurrogate()) --n;
    return n;
}

// An empty string passes, so a value box can be emptied while typing.
bool onlyDigitsAndHyphen(const QString& s)
{
    for (QChar c : s)
        if (!(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}

QString textColorSheet(const QColor& c)
{
    // The transparent background lets the skin drawn by paintEvent show behind the text.
    return QStringLiteral("QLineEdit { background: transparent; border: none; color: rgba(%1,%2,%3,%4);"
                          " selection-background-color: rgb(79,79,79); selection-color: white; }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}
}

LVTextView::LVTextView(QWidget* parent)
    : QLineEdit(parent)
{
    initialize();
}

LVTextView::LVTextView(const QRect& frame, QWidget* parent)
    : QLineEdit(parent)
{
    setGeometry(frame);
    initialize();
}

LVTextView::~LVTextView()
{
    // Neither the pending selection nor the click observer may outlive the field.
    m_selectWhole.cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LVTextView::initialize()
{
    _font = QFont(QStringLiteral("Helvetica"));
    _font.setPixelSize(13);
    _textColor = QColor::fromRgbF(0.682, 0.682, 0.682, 1.0);
    setFrame(false);
    // Never reached by the keyboard focus chain, only by a click.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAcceptDrops(true);
}

// ---- Look.

void LVTextView::setStyle(int style)
{
    _style = style;
    validateInterior();
}

void LVTextView::setTextColor(const QColor& c)
{
    _textColor = c;
    setStyleSheet(textColorSheet(_textColor));
}

void LVTextView::validateInterior()
{
    // Called on the base class by name, because setFont of this class only stores the font.
    QLineEdit::setFont(_font);
    setStyleSheet(textColorSheet(_textColor));
    if (_style == 2) {
        initializeSearchBar();
    } else if (_style != 4) {
        setTextMargins(2, 0, 2, 0);
    }
    update();
}

void LVTextView::initializeSearchBar()
{
    setTextMargins(25, 0, 25, 0);
    if (!_searchIcon) {
        _searchIcon = new QLabel(this);
        _searchIcon->setGeometry(5, 3, 19, 19);
        // Clicks on the magnifier fall through to the field and give it the focus.
        _searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QImage img = SkinImage::named(QStringLiteral("search_btn"), devicePixelRatioF());
        if (!img.isNull()) _searchIcon->setPixmap(QPixmap::fromImage(img));
    }
    // Each setStyle(2) comes here again, so the old button goes first; the magnifier is kept.
    delete _closeButton;
    _closeButton = new QPushButton(this);
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    // Sits inside the right text margin of 25: in a field 200 wide it starts at x 175 and ends
    // before 193. resizeEvent keeps the same offset.
    _closeButton->setGeometry(width() - 25, 3, 18, 18);
    _closeButton->setFlat(true);
    // Clearing the text with the button must not take the focus and so end editing.
    _closeButton->setFocusPolicy(Qt::NoFocus);
    _closeButton->setCursor(Qt::ArrowCursor);
    _closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    const QImage img = SkinImage::named(QStringLiteral("close_btn"), devicePixelRatioF());
    if (!img.isNull()) {
        _closeButton->setIcon(QIcon(QPixmap::fromImage(img)));
        _closeButton->setIconSize(QSize(18, 18));
    }
    connect(_closeButton, &QPushButton::clicked, this, [this] { resetTextButtonClick(); });
    validateCloseButton();
}

void LVTextView::validateCloseButton()
{
    if (_closeButton) _closeButton->setVisible(!text().isEmpty());
}

void LVTextView::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    if (_closeButton) _closeButton->move(width() - 25, 3);
}

void LVTextView::paintEvent(QPaintEvent* e)
{
    {
        // The inner block ends this painter before QLineEdit opens its own on the same widget; two
        // active painters on one widget are not allowed.
        QPainter p(this);
        const QRectF skin(0, 0, width(), kSkinHeight);
        if (_style == 2 && _isSelected) {
            SkinImage::drawThreePart(p, skin, QStringLiteral("text_left_hl"), QStringLiteral("text_center_hl"),
                                     QStringLiteral("text_right_hl"), false);
        } else if (_style != 4) {
            if (isReadOnly()) p.setCompositionMode(QPainter::CompositionMode_SourceOut);
            SkinImage::drawThreePart(p, skin, QStringLiteral("text_left"), QStringLiteral("text_center"),
                                     QStringLiteral("text_right"), false);
        }
    }
    QLineEdit::paintEvent(e);
}

// ---- Integer value.

int64_t LVTextView::leadingInteger(const QString& s)
{
    // Skips leading spaces, takes one sign, and stops at the first character that is not a digit:
    // " -12px" gives -12, "abc" gives 0.
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace()) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Saturate instead of overflowing on a long run of digits.
        if (v > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + (s[i].unicode() - '0');
    }
    return negative ? -v : v;
}

void LVTextView::setStartIntValue(int64_t v)
{
    // A value outside the range is ignored, not clamped, and the visible text stays too.
    if (v < _minIntValue || v > _maxIntValue) return;
    _startIntValue = v;
    resetVisibleText();
}

void LVTextView::setMinIntValue(int64_t v)
{
    // The range may not become empty, so the order of calls matters: with the default maximum of
    // 50000, a minimum of 60000 is ignored until the maximum has been raised.
    if (v >= _maxIntValue) return;
    _minIntValue = v;
    // The new limit is already stored, so setStartIntValue accepts it: a start value of 500
    // becomes 600 when the minimum rises to 600.
    if (_startIntValue < v) setStartIntValue(v);
}

void LVTextView::setMaxIntValue(int64_t v)
{
    if (v <= _minIntValue) return;
    _maxIntValue = v;
    if (_startIntValue > v) setStartIntValue(v);
}

QString LVTextView::stringValue() const
{
    return QString::number(_startIntValue);
}

void LVTextView::setStringValue(const QString& s)
{
    setStartIntValue(leadingInteger(s));
}

void LVTextView::resetVisibleText()
{
    setText(QString::number(_startIntValue));
}

void LVTextView::postNotification()
{
    NotificationCenter::defaultCenter().postNotification(kLVTextViewStartIntValueUserDidChange, this);
}

// ---- Secure mode.

void LVTextView::setOriginalPassword(const QString& s)
{
    // An empty password goes on even if it is unchanged, so that leftover visible text is cleared.
    if (s == _originalPassword && !s.isEmpty()) return;
    _originalPassword = s;
    setText(QString(s.size(), kBullet));
}

QString LVTextView::cryptedPassword() const
{
    if (_originalPassword.isEmpty()) return QString();
    // Base64 of the UTF-8 text, in groups of four. A newline follows once a line is at least as
    // long as the password: "abcdef" has 6 characters, so the break comes after two groups, 8
    // characters.
    const QByteArray b64 = _originalPassword.toUtf8().toBase64();
    const qsizetype lineLength = characterCount(_originalPassword);
    QString out;
    qsizetype line = 0;
    for (qsizetype i = 0; i < b64.size(); i += 4) {
        out += QString::fromLatin1(b64.mid(i, 4));
        line += 4;
        if (line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

void LVTextView::setCryptedPassword(const QString& s)
{
    QByteArray clean;
    for (QChar c : s) {
        // Keeps only the Base64 alphabet and padding, which drops the newlines added by
        // cryptedPassword.
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
            u == '=')
            clean.append(char(u));
    }
    setOriginalPassword(QString::fromUtf8(QByteArray::fromBase64(clean)));
}

// ---- The edit check.

bool LVTextView::isCorrectedString(const QString& candidate)
{
    // Styles 0 and 2 take up to 31 characters and style 3 up to 75. This is not a pure test: style
    // 4 may replace the visible text with a limit and still answer false.
    switch (_style) {
    case 0:
    case 2: return characterCount(candidate) < 32;
    case 3: return characterCount(candidate) < 76;
    case 1:
        for (QChar c : candidate)
            if (c < '0' || c > '9') return false;
        // Five digits, or as many as the largest value has (the crop sizes reach 500000).
        return candidate.size() <= std::max<qsizetype>(5, QString::number(_maxIntValue).size());
    case 4: {
        // A missing key reads as an empty string and so as 0.
        const int64_t min = leadingInteger(_paramsForSliderString.value("kMinValue").toString());
        const int64_t max = leadingInteger(_paramsForSliderString.value("kMaxValue").toString());
        const int64_t cur = leadingInteger(text());
        const int64_t v = leadingInteger(candidate);
        // Already at the maximum: typing a 0 after "100" is refused quietly, with no second
        // notification.
        if (cur == max && v > max) return false;
        // With a minimum of -50, "-60" turns into "-50". A positive minimum is not enforced yet,
        // since with 10 a typed "5" may be the start of "50"; resignFirstResponder does that.
        if (v < min && min <= 0) {
            setText(QString::number(min));
            return false;
        }
        // With a maximum of 100, adding 0 to "15" shows "100". The answer is false so that the
        // caller does not apply its edit on top.
        if (v > max) {
            setText(QString::number(max));
            // The field may be deleted during the 100 ms, so the call holds a guarded pointer.
            QPointer<LVTextView> self(this);
            DelayedCall::after(100, [self] {
                if (self) self->postNotification();
            });
            return false;
        }
        return onlyDigitsAndHyphen(candidate);
    }
    default: return true;
    }
}

bool LVTextView::shouldChangeTextInRange(int start, int length, const QString* replacement)
{
    if (!replacement) return false;
    // A lone newline or tab is a command to end editing, never text; keyPressEvent sends Return
    // and Tab here in this form.
    if (*replacement == "\n" || *replacement == "\t") {
        endEditing();
        return false;
    }
    QString candidate = text();
    start = std::clamp(start, 0, int(candidate.size()));
    length = std::clamp(length, 0, int(candidate.size()) - start);
    candidate.replace(start, length, *replacement);
    bool answer = isCorrectedString(candidate);
    // A replacement holding a hyphen passes only at position 0 and only if the slider parameters
    // allow negative values.
    if (replacement->contains('-')) {
        if (start != 0) answer = false;
        else if (!_paramsForSliderString.value("kShowNegativeValue").toBool()) answer = false;
    }
    // A refused edit must not reach the clear text either, or the password would hold characters
    // the user never saw accepted.
    if (_sequired && answer) _originalPassword.replace(start, std::min<int>(length, _originalPassword.size() - start),
                                                        *replacement);
    return answer;
}

bool LVTextView::replaceRange(int start, int length, const QString& replacement)
{
    if (!shouldChangeTextInRange(start, length, &replacement)) return false;
    QString t = text();
    start = std::clamp(start, 0, int(t.size()));
    length = std::clamp(length, 0, int(t.size()) - start);
    t.replace(start, length, replacement);
    setText(t);
    // The cursor is placed before didChangeText, which reads its position and restores it after
    // masking.
    setCursorPosition(start + int(replacement.size()));
    didChangeText();
    return true;
}

void LVTextView::didChangeText()
{
    if (_sequired && !text().isEmpty()) {
        // setText moves the cursor to the end, so the position is saved around it.
        const int pos = cursorPosition();
        setText(QString(text().size(), kBullet));
        setCursorPosition(pos);
    }
    validateCloseButton();
    if (_textDelegate) _textDelegate->textDidChangeInTextView(this);
}

void LVTextView::resetTextButtonClick()
{
    // Clearing skips the check, so the clear password has to be emptied here as well.
    setText(QString());
    if (_sequired) _originalPassword.clear();
    didChangeText();
}

void LVTextView::clearSearchField()
{
    if (_style == 2) resetTextButtonClick();
}

// ---- Typing, pasting and dropping all go through the check.

void LVTextView::keyPressEvent(QKeyEvent* e)
{
    // Without a selection this is an empty range at the cursor, so typing inserts; with one,
    // typing replaces it.
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLength = hasSelectedText() ? int(selectedText().size()) : 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        replaceRange(selStart, selLength, QStringLiteral("\n"));
        return;
    }
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        replaceRange(selStart, selLength, QStringLiteral("\t"));
        return;
    }
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        if (selLength > 0) replaceRange(selStart, selLength, QString());
        else if (e->key() == Qt::Key_Backspace && selStart > 0) replaceRange(selStart - 1, 1, QString());
        else if (e->key() == Qt::Key_Delete && selStart < text().size()) replaceRange(selStart, 1, QString());
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        replaceRange(selStart, selLength, QApplication::clipboard()->text());
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        // In secure mode cut and copy are swallowed and the clipboard is left alone.
        if (selLength > 0 && !_sequired) {
            QApplication::clipboard()->setText(selectedText());
            replaceRange(selStart, selLength, QString());
        }
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        if (!_sequired) QLineEdit::keyPressEvent(e);
        return;
    }
    // These keys only move the cursor or the selection, so QLineEdit may handle them without the
    // check.
    if (e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::MoveToNextChar) ||
        e->matches(QKeySequence::MoveToPreviousChar) || e->matches(QKeySequence::MoveToStartOfLine) ||
        e->matches(QKeySequence::MoveToEndOfLine) || e->matches(QKeySequence::SelectNextChar) ||
        e->matches(QKeySequence::SelectPreviousChar) || e->matches(QKeySequence::SelectStartOfLine) ||
        e->matches(QKeySequence::SelectEndOfLine) || e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && t[0].isPrint()) {
        replaceRange(selStart, selLength, t);
        return;
    }
    // Everything else (undo, kill-line, ...) would change the text behind the check.
    e->ignore();
}

void LVTextView::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty()) {
        // Only committed text is inserted; the base class is not called, as it would insert the
        // text unchecked.
        const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
        const int selLength = hasSelectedText() ? int(selectedText().size()) : 0;
        replaceRange(selStart, selLength, e->commitString());
    }
    e->accept();
}

void LVTextView::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasText()) e->acceptProposedAction();
    else e->ignore();
}

void LVTextView::dropEvent(QDropEvent* e)
{
    if (!e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const int pos = cursorPositionAt(e->position().toPoint());
    // The length 0 makes a drop insert at the drop point and not replace the selection.
    replaceRange(pos, 0, e->mimeData()->text());
    e->acceptProposedAction();
}

void LVTextView::contextMenuEvent(QContextMenuEvent* e)
{
    // The standard menu's Undo, Redo and Delete would bypass the check.
    e->ignore();
}

// ---- Focus.

void LVTextView::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // focusOutEvent did not end editing for these reasons, so starting again would register the
    // observer a second time.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    becomeFirstResponder();
}

void LVTextView::focusOutEvent(QFocusEvent* e)
{
    // Another window taking the keyboard does not end editing, as focus returns with it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) resignFirstResponder();
    QLineEdit::focusOutEvent(e);
}

void LVTextView::becomeFirstResponder()
{
    QPointer<LVTextView> self(this);
    NotificationCenter::defaultCenter().addObserver(this, kResignFirstResponderFromNotification, nullptr,
                                                    [self](const Notification& n) {
                                                        if (self) self->resignFirstResponderFromNotification(
                                                                n.object.toPoint());
                                                    });
    // Read anew at each focus, so the check works with the slider's current limits.
    if (_textDelegate && _textDelegate->hasParamsDictionaryForSlider())
        _paramsForSliderString = _textDelegate->getParamsDictionaryForSlider();
    // Tidies the shown number: "007" becomes "7", and a text out of range shows the minimum. The
    // committed value is untouched until the focus is lost.
    if (_style == 1) {
        const int64_t v = leadingInteger(text());
        if (isCorrectedString(text()) && v >= _minIntValue && v <= _maxIntValue) setText(QString::number(v));
        else setText(QString::number(_minIntValue));
    }
    if (_style == 2) {
        _isSelected = true;
        update();
    }
    m_selectWhole.cancel();
    // Put off because the click that gives the focus goes on to place the cursor, which would undo
    // a selection made now.
    m_selectWhole = DelayedCall::after(0, [self] {
        if (self) self->selectWholeText();
    });
}

void LVTextView::selectWholeText()
{
    m_selectWhole.cancel();
    selectAll();
}

void LVTextView::resignFirstResponder()
{
    switch (_style) {
    case 1: {
        // With 500 committed, "0042" shows and commits 42 and posts the notification; a text out
        // of range goes back to 500, which equals the committed value, so nothing is posted.
        const int64_t v = leadingInteger(text());
        if (isCorrectedString(text()) && v >= _minIntValue && v <= _maxIntValue) {
            setText(QString::number(v));
            setCursorPosition(0);
        } else {
            resetVisibleText();
        }
        const int64_t shown = leadingInteger(text());
        if (shown != _startIntValue) {
            _startIntValue = shown;
            postNotification();
        }
        break;
    }
    case 4: {
        QString t;
        for (QChar c : text())
            if ((c >= '0' && c <= '9') || c == '-') t += c;
        // A selection still pending must not appear after the focus has gone.
        m_selectWhole.cancel();
        const QVariant minV = _paramsForSliderString.value("kMinValue");
        const int64_t min = leadingInteger(minV.toString());
        const int64_t max = leadingInteger(_paramsForSliderString.value("kMaxValue").toString());
        // An emptied box falls back to the minimum, and other values are clamped: with limits 10
        // and 100, "5" becomes "10".
        if (t.isEmpty()) t = minV.toString();
        const int64_t v = leadingInteger(t);
        if (v > max) t = QString::number(max);
        else if (v < min) t = QString::number(min);
        setText(t);
        setCursorPosition(0);
        if (_startIntValue >= min && _startIntValue <= max) postNotification();
        break;
    }
    default: setCursorPosition(0); break;
    }
    if (_style == 2) {
        _isSelected = false;
        update();
    }
    // Undoes the registration made in becomeFirstResponder.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LVTextView::endEditing()
{
    // Moving the focus away triggers focusOutEvent, and the value is committed there, not here.
    if (!hasFocus()) return;
    // The focus goes to the window, as a click on an empty spot would take it.
    if (QWidget* w = window()) w->setFocus(Qt::OtherFocusReason);
    if (hasFocus()) clearFocus();
}

void LVTextView::resignFirstResponderFromNotification(const QPoint& windowPoint)
{
    if (!hasFocus()) return;
    // The click comes in window coordinates, so the field's rectangle is mapped to the window
    // before the two are compared.
    const QRect mine(mapTo(window(), QPoint(0, 0)), size());
    if (!mine.contains(windowPoint)) endEditing();
}
