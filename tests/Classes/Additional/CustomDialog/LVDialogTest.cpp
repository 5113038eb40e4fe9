/*
 * Shows LVDialog panels in real widgets and checks their layout, what their buttons report, their
 * fades and the lock that shown dialogs put on the current editor. The fixture makes the lookup
 * return a FakeEditor, which records locks (true) and unlocks (false) in order. The count of shown
 * dialogs is static and shared between tests, so a test has to end with its dialogs hidden or
 * destroyed, and TearDown checks for zero. hideDialog finishes later in the event loop, so tests
 * spin until the count or the recorded calls change, while hideDialogWithoutAnimation takes effect
 * at once. LVDialogButton is tested by itself, outside the fixture.
 */
#include "Additional/Controls/LVView.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "support/TestSupport.h"
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <memory>

namespace {
// Whether a fade of the dialog runs.
bool fading(LVDialog& d)
{
    // The fade is looked for among the children of the view's graphics effect; without a view or
    // an effect there is none.
    const QGraphicsEffect* effect = d.view() ? d.view()->graphicsEffect() : nullptr;
    if (!effect) return false;
    // An animation that has finished may still hang on the effect, so finding one is not enough;
    // it has to be running.
    for (const QPropertyAnimation* a : effect->findChildren<QPropertyAnimation*>())
        if (a->state() == QAbstractAnimation::Running) return true;
    return false;
}
double opacity(LVDialog& d)
{
    auto* effect = d.view() ? qobject_cast<QGraphicsOpacityEffect*>(d.view()->graphicsEffect()) : nullptr;
    // -1 lies outside the 0 to 1 range of an opacity, so a missing effect cannot pass for a real
    // value.
    return effect ? effect->opacity() : -1;
}
}

namespace {

struct FakeEditor : LVDialogEditor {
    // Keeps the order as well as the number of calls, so a test can tell a missing unlock from one
    // that came too early.
    std::vector<bool> calls;
    void setDisabledInteractions(bool disabled) override { calls.push_back(disabled); }
};

struct RecordingDelegate : LVDialogDelegate {
    int cancels = 0, oks = 0;
    void destructiveButtonClickInDialog(LVDialog*) override { ++cancels; }
    void okButtonClickInDialog(LVDialog*) override { ++oks; }
};

class LVDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LVDialog::setCurrentEditorLookup([this] { return &editor; });
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override
    {
        // The lookup captures this fixture, so it is cleared before the fixture is destroyed.
        LVDialog::setCurrentEditorLookup({});
        EXPECT_EQ(LVDialog::shownDialogCount(), 0);
    }
    // The panel's frame in the overlay, from the overlay's lower-left corner.
    static QRectF panelFromBottom(LVDialog& d)
    {
        const QRect g = d.dialogCenterView()->geometry();
        // Qt counts y from the top, so the gap below is what remains under the panel: in an
        // overlay 400 high, a panel 245 high at y 37 gives 400 - 37 - 245 = 118.
        return QRectF(g.x(), d.view()->height() - g.y() - g.height(), g.width(), g.height());
    }
    FakeEditor editor;
    QWidget window;
};

TEST_F(LVDialogTest, QuestionStyleLaysOutItsDefaultPanel)
{
    LVDialog d(3);
    d.showInView(&window, "Delete the preset?");
    EXPECT_EQ(d.dialogCenterView()->size(), QSize(350, 200));
    EXPECT_EQ(d.dialogCenterView()->type(), 3);
    // Frames in the panel count from its lower-left corner. The first button ends at 65 + 100 =
    // 165, and a gap of 15 puts the second one at 180.
    EXPECT_EQ(d.frameInPanel(d.destrurctiveButton()), QRectF(65, 55, 100, 31));
    EXPECT_EQ(d.frameInPanel(d.okButton()), QRectF(180, 55, 100, 31));
    // The message starts where the buttons end, at 55 + 31 = 86, and its width of 220 leaves 65 on
    // both sides of the 350 wide panel.
    EXPECT_EQ(d.frameInPanel(d.messageTextField()), QRectF(65, 86, 220, 49));
    // Qt's own geometry agrees, counted from the top.
    EXPECT_EQ(d.destrurctiveButton()->geometry(), QRect(65, 200 - 55 - 31, 100, 31));
    // No titles were set, so these are the defaults.
    EXPECT_EQ(d.okButton()->title(), "Ok");
    EXPECT_EQ(d.destrurctiveButton()->title(), "Cancel");
    EXPECT_EQ(d.messageTextField()->text(), "Delete the preset?");
    EXPECT_EQ(d.messageTextField()->font().pixelSize(), 14);
    EXPECT_EQ(d.view()->geometry(), window.rect());
    d.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, FormStylePlacesTitleAndButtonsFromTheBottomLeft)
{
    LVDialog d(2);
    // Size and title are given before showing, so the panel is built with them.
    d.setDialogSize(QSizeF(500, 300));
    d.setDialogDoneButtonTitle("Publish");
    d.showInView(&window, "Share preset");
    EXPECT_EQ(d.dialogCenterView()->size(), QSize(500, 300));
    EXPECT_EQ(d.dialogCenterView()->type(), 2);
    // The width follows the panel: 500 less 65 on each side is 370.
    EXPECT_EQ(d.frameInPanel(d.messageTextField()), QRectF(65, 234, 370, 20));
    EXPECT_EQ(d.messageTextField()->font().pixelSize(), 16);
    EXPECT_EQ(d.frameInPanel(d.closeButton()), QRectF(43, 231, 27, 27));
    // Done ends 65 points from the right edge of a default-width form.
    EXPECT_EQ(d.frameInPanel(d.okButton()), QRectF(335, 55, 100, 31));
    // Cancel stands to the left of Done with a gap of 10: 335 - 10 - 100 = 225.
    EXPECT_EQ(d.frameInPanel(d.destrurctiveButton()), QRectF(225, 55, 100, 31));
    EXPECT_EQ(d.okButton()->title(), "Publish");
    d.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, PanelIsCentredAndRaisedWhenThereIsRoom)
{
    // bottom is the expected gap under the panel. std::round takes halves away from zero, so 77.5
    // becomes 78, and 118 once raised, while 27.5 becomes 28 and stays there.
    struct Case { int overlayHeight; double bottom; };
    // Panel 245 high: 0.7 × 400 = 280 > 245 raises it by 40; 0.7 × 300 = 210 does not.
    for (Case c : {Case{400, std::round(200 - 122.5) + 40}, Case{300, std::round(150 - 122.5)}}) {
        SCOPED_TRACE(c.overlayHeight);
        QWidget parent;
        parent.resize(600, c.overlayHeight);
        LVDialog d(1);
        d.setDialogSize(QSizeF(360, 245));
        d.showInView(&parent);
        // Across, the panel is simply centred: (600 - 360) / 2 = 120.
        EXPECT_EQ(panelFromBottom(d), QRectF(120, c.bottom, 360, 245));
        d.hideDialogWithoutAnimation();
    }
}

TEST_F(LVDialogTest, ContentKeepsItsPlaceAboveTheBottomEdge)
{
    LVDialog d(1);
    auto* content = new QLabel("waiting");
    // 75 points above the bottom edge of the panel, whatever its height.
    content->setGeometry(50, 75, 260, 90);
    // The content is handed over before the size is known, so its place from the top can be worked
    // out only once the panel has its height.
    d.addSubview(content);
    d.setDialogSize(QSizeF(360, 210));
    d.showInView(&window);
    // The panel becomes the Qt parent and with that the owner, which is why the test never deletes
    // the label.
    EXPECT_EQ(content->parentWidget(), d.dialogCenterView());
    // Turned over for Qt's top-down y: 210 - 75 - 90 = 45.
    EXPECT_EQ(content->geometry(), QRect(50, 210 - 75 - 90, 260, 90));
    d.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, KeysReachOnlyTheButtonsTheStyleHas)
{
    RecordingDelegate delegate;
    for (int style : {0, 2, 3}) {
        SCOPED_TRACE(style);
        // The recorder is shared by the three rounds, so its counts start again from zero.
        delegate = {};
        LVDialog d(style);
        d.setDelegate(&delegate);
        d.showInView(&window, "x");
        // The keys go to the overlay itself, not to a button, so the dialog has to route them.
        QTest::keyClick(d.view(), Qt::Key_Escape);
        QTest::keyClick(d.view(), Qt::Key_Return);
        // Style 0 answers to neither key; the other two report one cancel for Escape and one OK
        // for Return.
        const int expected = style == 0 ? 0 : 1;
        EXPECT_EQ(delegate.cancels, expected);
        EXPECT_EQ(delegate.oks, expected);
        if (style == 0) {
            // In style 0 the close button is the way out, and it reports through the same delegate
            // call as Cancel.
            QTest::mouseClick(d.closeButton(), Qt::LeftButton);
            EXPECT_EQ(delegate.cancels, 1);
        } else {
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            // One from the Return key and one from the click.
            EXPECT_EQ(delegate.oks, 2);
        }
        // The dialog reports; it never closes itself.
        EXPECT_TRUE(d.isShown());
        EXPECT_TRUE(d.view()->isVisible());
        d.hideDialogWithoutAnimation();
    }
    // Without a delegate the clicks just go nowhere.
    LVDialog d(3);
    d.showInView(&window, "x");
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
    EXPECT_TRUE(d.isShown());
    d.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, NestedDialogsUnlockTheEditorOnlyWhenTheLastOneGoes)
{
    // Held by pointer so that the first dialog can be destroyed in the middle of its fade-out.
    auto first = std::make_unique<LVDialog>(0);
    auto second = std::make_unique<LVDialog>(1);
    first->showInView(&window);
    second->showInView(&window);
    // Each show locks the editor again, even when it is locked already.
    const std::vector<bool> locked{true, true};
    EXPECT_EQ(editor.calls, locked);
    EXPECT_EQ(LVDialog::shownDialogCount(), 2);

    first->hideDialog();
    first.reset(); // let go right after hiding: the removal still happens
    ASSERT_TRUE(TestSupport::spinUntil([] { return LVDialog::shownDialogCount() == 1; }));
    // The count fell from 2 to 1 without an unlock, because the second dialog is still up.
    EXPECT_EQ(editor.calls, locked);

    second->hideDialog();
    // The fade-out has begun and the editor stays locked until the dialog is gone.
    EXPECT_TRUE(fading(*second));
    EXPECT_EQ(editor.calls, locked);
    EXPECT_EQ(LVDialog::shownDialogCount(), 1);
    // The third call is the unlock, which is sent when the count reaches zero.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return editor.calls.size() == 3; }));
    EXPECT_EQ(LVDialog::shownDialogCount(), 0);
    EXPECT_EQ(editor.calls.back(), false);
    EXPECT_FALSE(second->view()->isVisible());
    // The overlay has been taken out of the window but still exists, held by the dialog.
    EXPECT_EQ(second->view()->parent(), nullptr);
}

// A new editor (the next picture's window) shows a dialog while the last one's dialog still fades
// out: the new editor is locked all the same, and the old removal does not unlock it.
TEST_F(LVDialogTest, ADialogLocksTheEditorNowCurrentWhileAnEarlierOneStillFadesOut)
{
    auto old = std::make_unique<LVDialog>(0);
    old->showInView(&window);
    old->hideDialog();
    // The dialog object is gone, yet its fade-out still runs and still counts as a shown dialog.
    old.reset();
    FakeEditor next;
    // From here on locks and unlocks go to the new editor, so a wrong unlock by the old dialog
    // would show up in next.calls.
    LVDialog::setCurrentEditorLookup([&next] { return &next; });
    LVDialog d(1);
    d.showInView(&window);
    EXPECT_EQ(next.calls, std::vector<bool>{true});
    // The count goes from 2 to 1 when the old dialog is removed; the check after it shows that
    // this sent no unlock.
    ASSERT_TRUE(TestSupport::spinUntil([] { return LVDialog::shownDialogCount() == 1; }));
    EXPECT_EQ(next.calls, std::vector<bool>{true});
    d.hideDialogWithoutAnimation();
    EXPECT_EQ(next.calls, (std::vector<bool>{true, false}));
    // The lookup refers to the local next, so it is cleared before next goes out of scope.
    LVDialog::setCurrentEditorLookup({});
}

TEST_F(LVDialogTest, ARemovalCountsOncePerShow)
{
    LVDialog a(3), b(3);
    a.showInView(&window, "a");
    b.showInView(&window, "b");
    a.hideDialogWithoutAnimation();
    a.hideDialogWithoutAnimation(); // a second removal of the same show
    // If the second removal counted too, the count would be 0 and the editor unlocked while b is
    // still shown.
    EXPECT_EQ(LVDialog::shownDialogCount(), 1);
    EXPECT_EQ(editor.calls, (std::vector<bool>{true, true}));
    b.hideDialogWithoutAnimation();
    EXPECT_EQ(editor.calls, (std::vector<bool>{true, true, false}));

    // Shown again while its fade-out runs: the old removal does not take the new show away.
    a.showInView(&window, "a");
    a.hideDialog();
    a.showInView(&window, "a again");
    // Both fades run out; what the first hide had set going must not take the new show away.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return a.view()->graphicsEffect() && !fading(a) && opacity(a) == 1.0; }));
    EXPECT_TRUE(a.isShown());
    EXPECT_TRUE(a.view()->isVisible());
    // Show, hide and show again come to one shown dialog: the interrupted hide neither leaves an
    // extra count behind nor takes one away later.
    EXPECT_EQ(LVDialog::shownDialogCount(), 1);
    a.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, ADialogDroppedWhileShownReleasesTheEditor)
{
    {
        LVDialog d(1);
        // No hide call follows; leaving the block has to bring the count down and unlock the
        // editor through the destructor.
        d.showInView(&window);
    }
    EXPECT_EQ(LVDialog::shownDialogCount(), 0);
    EXPECT_EQ(editor.calls, (std::vector<bool>{true, false}));
}

TEST_F(LVDialogTest, AWindowClosingUnderAShownDialogReleasesTheLock)
{
    auto doomed = std::make_unique<QWidget>();
    doomed->resize(400, 300);
    LVDialog d(3);
    d.showInView(doomed.get(), "x");
    // Qt deletes the overlay and the panel together with their window, so the dialog must notice,
    // let go of its pointers and give up its count.
    doomed.reset();
    EXPECT_EQ(LVDialog::shownDialogCount(), 0);
    // The unlock is already here before the hide call below, so the destruction of the window
    // alone caused it.
    EXPECT_EQ(editor.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(d.dialogCenterView(), nullptr);
    d.hideDialogWithoutAnimation(); // nothing left to remove; counts nothing
    EXPECT_EQ(LVDialog::shownDialogCount(), 0);
}

TEST_F(LVDialogTest, DisablingControlsTouchesOnlyMadeButtons)
{
    LVDialog d(3);
    // There are no buttons before the first show. The call finds nothing to disable and is not
    // remembered, so the buttons come up enabled.
    d.setDisableControls(true);
    EXPECT_EQ(d.destrurctiveButton(), nullptr);
    d.showInView(&window, "x");
    EXPECT_TRUE(d.okButton()->isEnabled());
    EXPECT_TRUE(d.destrurctiveButton()->isEnabled());
    d.setDisableControls(true);
    EXPECT_FALSE(d.okButton()->isEnabled());
    EXPECT_FALSE(d.destrurctiveButton()->isEnabled());
    d.hideDialogWithoutAnimation();
}

TEST_F(LVDialogTest, WithoutAParentOrEditorTheCountStillMoves)
{
    // Takes away the fixture's editor as well, so there is nothing to lock.
    LVDialog::setCurrentEditorLookup({});
    LVDialog d(0);
    d.showInView(nullptr);
    // With no parent to cover, the overlay has no size and stays hidden, but the dialog counts as
    // shown until it is hidden.
    EXPECT_EQ(d.view()->size(), QSize(0, 0));
    EXPECT_FALSE(d.view()->isVisible());
    EXPECT_EQ(LVDialog::shownDialogCount(), 1);
    d.hideDialogWithoutAnimation();
    EXPECT_TRUE(editor.calls.empty());
}

TEST_F(LVDialogTest, OverlayCoversTheParentAsItResizes)
{
    // Fills the same area as the overlay, so childAt tells which of the two would get a click.
    QWidget beneath(&window);
    beneath.setGeometry(0, 0, 800, 600);
    beneath.show();
    LVDialog d(3);
    d.showInView(&window, "x");
    window.resize(1000, 700);
    EXPECT_EQ(d.view()->geometry(), QRect(0, 0, 1000, 700));
    // The panel is centred again after the resize: (1000 - 350) / 2 = 325.
    EXPECT_EQ(panelFromBottom(d).x(), 325);
    // Clicks land on the overlay, which swallows them, until it goes.
    EXPECT_EQ(window.childAt(10, 10), d.view());
    d.hideDialogWithoutAnimation();
    // With the overlay gone, the same point reaches the widget below it again.
    EXPECT_EQ(window.childAt(10, 10), &beneath);
}

TEST(LVDialogButtonTest, SizeTypeChoosesTheArtwork)
{
    LVDialogButton b(QRect(0, 0, 100, 31));
    EXPECT_EQ(b.imageNames(), (QStringList{"btn_left", "btn_center", "btn_right"}));
    EXPECT_EQ(b.artworkHeight(), 31);
    b.setButtonSizeType(1);
    EXPECT_EQ(b.imageNames(), (QStringList{"btn_left_big", "btn_center_big", "btn_right_big"}));
    EXPECT_EQ(b.artworkHeight(), 45);
    // The artwork is in the bundle and draws: the pressed look is dimmer than the normal one.
    b.setButtonSizeType(0);
    // An empty title keeps letters away from the sampled pixel.
    b.setTitle(QString());
    auto draw = [&] {
        QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // The flags leave out the window background, so the image stays transparent where the
        // button paints nothing and alpha measures the artwork alone.
        b.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    const QImage normal = draw();
    // Sets the pressed look directly, without a mouse press.
    b.setDown(true);
    const QImage pressed = draw();
    const QPoint mid(50, 20);
    EXPECT_GT(qAlpha(normal.pixel(mid)), 200);
    EXPECT_LT(qAlpha(pressed.pixel(mid)), qAlpha(normal.pixel(mid)));
}

} // namespace
