/*
 * Drives LVTextView with real key, clipboard, focus and click events and checks the text,
 * committed integer, password and delegate calls that result. Field owns a shown window holding
 * one text view, because typing and focus need an active window; a test picks a style, focuses the
 * field and types. TextDelegateRecorder stands in for the delegate, counting changes and supplying
 * slider limits, while notificationsFor counts the value notifications posted around one action.
 * Checks that need no keyboard use a bare LVTextView without a window.
 */
#include "Additional/Controls/LVTextView.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class TextDelegateRecorder : public LVTextViewTextDelegate {
public:
    void textDidChangeInTextView(LVTextView*) override { ++changes; }
    QVariantMap getParamsDictionaryForSlider() override { return params; }
    // Tied to params, so a recorder left at its defaults reports no slider and serves the search
    // field test as a plain change counter.
    bool hasParamsDictionaryForSlider() const override { return !params.isEmpty(); }
    int changes = 0;
    QVariantMap params;
};

// A field in a shown window, focused the way a click focuses it.
struct Field {
    QWidget window;
    // The window is its Qt parent and deletes it, so the pointer stays good as long as the Field
    // lives.
    LVTextView* view;
    explicit Field(int style, LVTextViewTextDelegate* d = nullptr)
    {
        window.resize(300, 60);
        view = new LVTextView(QRect(10, 10, 200, 23), &window);
        // The delegate goes in ahead of the style, so it is already there when the style is
        // applied.
        view->setTextDelegate(d);
        view->setStyle(style);
        window.show();
    }
    void focus()
    {
        // A widget takes keyboard focus only in the active window, so activation comes first; the
        // events are drained before a test starts typing.
        QApplication::setActiveWindow(&window);
        view->setFocus(Qt::MouseFocusReason);
        TestSupport::drainEvents();
    }
    void type(const QString& s) { QTest::keyClicks(view, s); }
    void key(Qt::Key k) { QTest::keyClick(view, k); }
};

// Counts the notifications posted for this view while action runs. With a nonzero waitMs it also
// waits for a late one, but stops at the first, so a result of 1 after a wait does not exclude a
// second one coming later.
int notificationsFor(const LVTextView* view, const std::function<void()>& action, int waitMs = 0)
{
    int n = 0;
    // Just its address is used, as the key for adding and removing the observer.
    int observer = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kLVTextViewStartIntValueUserDidChange, view,
                                                    [&n](const Notification&) { ++n; });
    action();
    if (waitMs) TestSupport::spinUntil([&n] { return n > 0; }, waitMs);
    // The callback holds a reference to the local n, so it has to be gone before the function
    // returns.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    return n;
}
}

TEST(LVTextView, CommittedValueKeepsItsRangeThroughEverySetter)
{
    LVTextView v;
    EXPECT_EQ(v.stringValue(), "500");
    EXPECT_TRUE(v.text().isEmpty());
    // Zero is not taken as a value; the 500 from before stays.
    v.setStartIntValue(0);
    EXPECT_EQ(v.startIntValue(), 500);
    v.setMaxIntValue(20000);
    EXPECT_EQ(v.startIntValue(), 500);
    // Lowering the maximum below the value pulls the value down with it and also fills in the
    // text, which was empty until now.
    v.setMaxIntValue(300);
    EXPECT_EQ(v.startIntValue(), 300);
    EXPECT_EQ(v.text(), "300");
    v.setMaxIntValue(50000);
    v.setMinIntValue(600);
    EXPECT_EQ(v.startIntValue(), 600);
    // A minimum above the maximum of 50000 is refused, so the earlier 600 stays.
    v.setMinIntValue(60000);
    EXPECT_EQ(v.minIntValue(), 600);
    // The leading digits count and the rest is dropped; 1234 lies between 600 and 50000 and is
    // kept as it is.
    v.setStringValue("1234abc");
    EXPECT_EQ(v.stringValue(), "1234");
}

TEST(LVTextView, EditsAreCheckedAgainstTheStyle)
{
    struct Case {
        int style;
        QString start;
        QString typed;
        QString expected;
    };
    // Both starts sit one character below a limit: 31 + 1 = 32 is refused in styles 0 and 2, and
    // 75 + 1 = 76 in style 3, which still takes the 32nd.
    const QString long31(31, 'a');
    const QString long75(75, 'b');
    // In the last case "1" grows to "12", the "a" is dropped, "345" makes five digits, and the "6"
    // is refused as the sixth.
    const std::vector<Case> cases = {
        {0, {}, "abc", "abc"},
        {0, {}, "a-b", "ab"},             // a hyphen never enters a plain field
        {0, long31, "x", long31},         // 32 characters are too many
        {2, long31, "x", long31},
        {3, long75, "x", long75},
        {3, long31, "x", long31 + "x"},
        {1, "1", "2a3456", "12345"},      // digits only, at most five
    };
    for (const Case& c : cases) {
        Field f(c.style);
        f.view->setText(c.start);
        f.focus();
        // The cursor goes to the end with nothing selected, so the typed characters are appended
        // instead of replacing the start text.
        f.view->setCursorPosition(int(c.start.size()));
        f.view->deselect();
        f.type(c.typed);
        EXPECT_EQ(f.view->text(), c.expected) << "style " << c.style << " typed " << c.typed.toStdString();
    }
}

// Each typed key is an edit of its own, so typing "a-b" loses just the hyphen; a paste is one edit
// and stands or falls as a whole.
TEST(LVTextView, PastingATextWithAHyphenIsRefusedAsAWhole)
{
    Field f(0);
    f.focus();
    QApplication::clipboard()->setText("ab-cd");
    QTest::keySequence(f.view, QKeySequence::Paste);
    EXPECT_TRUE(f.view->text().isEmpty());
    QApplication::clipboard()->setText("abcd");
    QTest::keySequence(f.view, QKeySequence::Paste);
    EXPECT_EQ(f.view->text(), "abcd");
}

TEST(LVTextView, SliderValueBoxClampsWhileTyping)
{
    TextDelegateRecorder d;
    d.params = {{"kMinValue", -50}, {"kMaxValue", 50}, {"kShowNegativeValue", true}};
    Field f(4, &d);
    f.focus();
    f.view->clear();
    // The lone "-" has to be let through as the start of a number; "-6" is in range, and "-60" is
    // then pulled up to the minimum of -50.
    f.type("-60");
    EXPECT_EQ(f.view->text(), "-50");

    f.view->clear();
    // The notification may come after the typing has ended, so the count waits up to 3000 ms for
    // it.
    const int posted = notificationsFor(f.view, [&] { f.type("70"); }, 3000);
    EXPECT_EQ(f.view->text(), "50");
    EXPECT_EQ(posted, 1);

    // With the cursor behind "50" the next key makes 501, which is clamped back to 50.
    f.view->setCursorPosition(2);
    f.type("1");
    EXPECT_EQ(f.view->text(), "50");
}

TEST(LVTextView, IntegerFieldCommitsOnFocusLossAndTakesAsManyDigitsAsItsRange)
{
    Field f(1);
    QLineEdit other(&f.window);
    other.setGeometry(10, 35, 50, 20);
    other.show();
    // Six digits where the range reaches six (the crop sizes go up to 500000).
    f.view->setMaxIntValue(999999);
    // The range is raised before this call, because a value outside it would not be taken as
    // given.
    f.view->setStartIntValue(123456);
    EXPECT_EQ(f.view->text(), "123456");
    f.focus();
    EXPECT_EQ(f.view->text(), "123456");
    EXPECT_FALSE(f.view->isCorrectedString("1234567"));

    // Everything is selected, so "777" replaces the old number instead of running into the digit
    // limit.
    f.view->selectAll();
    f.type("777");
    // The observer is added after the typing, so the one notification counted comes from the focus
    // moving to the other field.
    const int posted = notificationsFor(f.view, [&] {
        other.setFocus(Qt::MouseFocusReason);
        TestSupport::drainEvents();
    });
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(f.view->startIntValue(), 777);
}

TEST(LVTextView, ReturnAndTabEndEditingWithoutEnteringTheText)
{
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Tab}) {
        Field f(0);
        f.focus();
        f.type("ab");
        // Without this the later check for lost focus would also pass on a field that never had
        // it.
        ASSERT_TRUE(f.view->hasFocus());
        f.key(k);
        EXPECT_EQ(f.view->text(), "ab");
        EXPECT_FALSE(f.view->hasFocus());
    }
}

TEST(LVTextView, SecureFieldShowsBulletsAndKeepsOnlyAcceptedCharacters)
{
    Field f(0);
    f.view->setSequired(true);
    f.focus();
    f.type("abc");
    EXPECT_EQ(f.view->text(), QString(3, QChar(0x25CF)));
    EXPECT_EQ(f.view->originalPassword(), "abc");
    EXPECT_EQ(f.view->cryptedPassword(), "YWJj\n");
    // A refused hyphen must not reach the password behind the bullets.
    f.type("-");
    EXPECT_EQ(f.view->originalPassword(), "abc");
    // The field holds nothing but bullets, so the deletion has to be carried over to the kept
    // password as well.
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.view->originalPassword(), "ab");

    LVTextView g;
    // The encoded text may be broken into lines: the two pieces are read as one password, shown as
    // eight characters.
    g.setCryptedPassword("cGFz\nc3dvcmQ=\n");
    EXPECT_EQ(g.originalPassword(), "password");
    EXPECT_EQ(g.text().size(), 8);
    g.setOriginalPassword(QString());
    EXPECT_TRUE(g.cryptedPassword().isEmpty());
}

TEST(LVTextView, SearchFieldClearButtonFollowsTheTextAndTellsTheDelegate)
{
    TextDelegateRecorder d;
    Field f(2, &d);
    ASSERT_NE(f.view->closeButton(), nullptr);
    EXPECT_FALSE(f.view->closeButton()->isVisible());
    f.focus();
    EXPECT_TRUE(f.view->isSelected());
    f.type("se");
    // One call per accepted character; the click on the clear button below adds the third.
    EXPECT_EQ(d.changes, 2);
    EXPECT_TRUE(f.view->closeButton()->isVisible());
    f.view->closeButton()->click();
    EXPECT_TRUE(f.view->text().isEmpty());
    EXPECT_EQ(d.changes, 3);
    EXPECT_FALSE(f.view->closeButton()->isVisible());
}
