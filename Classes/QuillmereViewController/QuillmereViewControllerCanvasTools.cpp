// The editor's side of the canvas tools: commands the menus and buttons call, the canvas's
// delegate answers for crop, zoom, background and gestures, the question before leaving the crop
// tool with changes, and Revert.
#include "Foundation/NotificationCenter.h"
#include "Additional/NotificationNames.h"
#include "Foundation/UndoManager.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QMessageBox>
#include <QPushButton>

// Connects the editor with the crop, rotate, flip, zoom and background tools held by
// m_canvasTools, which buildCanvasTools creates. Until that has run, the forwarding commands do
// nothing. Leaving the crop tool takes a longer path: askApplyTransformChangesBeforeTool opens a
// question, and its answer applies or drops the changes before the tool is switched. Both dialogs
// here open without blocking, so the work continues in their finished handlers, which check
// m_alive before touching the window.
void QuillmereViewController::buildCanvasTools()
{
    m_canvasTools = new QuillmereCanvasTools(this, this);
    m_canvasTools->build(_topBarView);
}

void QuillmereViewController::enterRotationMode() { if (m_canvasTools) m_canvasTools->enterRotationMode(); }
void QuillmereViewController::buttonCropClick() { if (m_canvasTools) m_canvasTools->buttonCropClick(); }
void QuillmereViewController::rotateLeftButtonClick() { if (m_canvasTools) m_canvasTools->rotateLeftButtonClick(); }
void QuillmereViewController::rotateRightButtonClick() { if (m_canvasTools) m_canvasTools->rotateRightButtonClick(); }
void QuillmereViewController::flipHorizontalClick() { if (m_canvasTools) m_canvasTools->flipHorizontalClick(); }
void QuillmereViewController::flipVerticalClick() { if (m_canvasTools) m_canvasTools->flipVerticalClick(); }
void QuillmereViewController::applyCropClick() { if (m_canvasTools) m_canvasTools->applyCropClick(); }
void QuillmereViewController::zoomInClick() { if (m_canvasTools) m_canvasTools->zoomInClick(); }
void QuillmereViewController::zoomOutClick() { if (m_canvasTools) m_canvasTools->zoomOutClick(); }
void QuillmereViewController::zoomToActualSizeClick() { if (m_canvasTools) m_canvasTools->zoomToActualSizeClick(); }
void QuillmereViewController::zoomToFitClick() { if (m_canvasTools) m_canvasTools->zoomToFitClick(); }
void QuillmereViewController::validateResizebleButtons() { if (m_canvasTools) m_canvasTools->validateResizebleButtons(); }
void QuillmereViewController::onBackgroundMenuItemClick(int64_t index) { if (m_canvasTools) m_canvasTools->onBackgroundMenuItemClick(index); }

void QuillmereViewController::setStateForCropButton(bool enabled)
{
    if (m_canvasTools) m_canvasTools->setStateForCropButton(enabled);
}

void QuillmereViewController::cropResolutionWidth(uint64_t width, uint64_t height, QDImageView*)
{
    if (m_canvasTools) m_canvasTools->cropResolutionWidth(width, height);
}

// The new scale is not used; the event only tells the zoom buttons to check their state again.
void QuillmereViewController::imageScaleDidChange(double, QDImageView*)
{
    validateResizebleButtons();
}

void QuillmereViewController::showBackgroundPopUpFromPoint(QPointF point, QDImageView*)
{
    if (m_canvasTools) m_canvasTools->showBackgroundPopUpFromPoint(point);
}

void QuillmereViewController::finalizeRotationGesture()
{
    if (m_canvasTools) m_canvasTools->finalizeRotationGesture();
}

// Returns true when a question has been opened, in which case the caller must not switch tools
// now: the answer does that later. False means the switch may go ahead at once.
bool QuillmereViewController::askApplyTransformChangesBeforeTool(QuillmereTool next)
{
    // Lets through the one switch made after an answer. The flag is used up here, so the next
    // attempt to leave the crop tool asks again.
    if (m_transformQuestionAnswered) {
        m_transformQuestionAnswered = false;
        return false;
    }
    // A question needs the crop tool in use, changes not yet applied and a window to attach to. If
    // one of these is missing, the switch goes on without asking.
    if (_tool != QuillmereTool::Crop || !m_canvasTools || !m_canvasTools->cropHasPendingChanges() || !m_window) return false;
    // An undo or redo goes back without asking; what was not applied is dropped.
    if (_undoManager && (_undoManager->isUndoing() || _undoManager->isRedoing())) return false;
    auto* box = new QMessageBox(QMessageBox::Question, QString(), QStringLiteral("Apply Transform Changes?"),
                                QMessageBox::NoButton, m_window);
    box->setObjectName("applyTransformQuestion");
    QPushButton* yes = box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself after closing, so nothing here keeps or frees it. The finished
    // handler still may read its clicked button.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A weak reference, so that the handlers can tell whether the window still exists without
    // keeping anything alive themselves.
    std::weak_ptr<bool> alive = m_alive;
    connect(box, &QMessageBox::finished, this, [this, alive, box, yes, next] {
        if (!alive.lock()) return;
        // Shared by both answers. It checks again when it runs, because applying the crop may
        // finish later: by then the window may be gone, or the tool may have changed already, and
        // the switch is dropped.
        const auto go = [this, alive, next] {
            if (!alive.lock() || _tool != QuillmereTool::Crop) return;
            // Raised just around setTool, so that being asked again during the switch does not
            // open a second question. Lowering it afterwards matters when nobody asked, or the
            // flag would silence a later question.
            m_transformQuestionAnswered = true;
            setTool(next);
            m_transformQuestionAnswered = false;
        };
        if (box->clickedButton() == yes) {
            // The switch waits for the crop to finish, so the next tool starts after it. The
            // callback's bool is ignored: the tool changes whatever the result.
            m_canvasTools->applyCropClick([go](bool) { go(); });
        } else {
            // Reached for No and for closing the box with Escape, since anything but Yes counts as
            // No. The changes are cancelled first and the tool is switched after that.
            NotificationCenter::defaultCenter().postNotification(kCancelChangesForRotationTab);
            go();
        }
    });
    // Returns immediately; the true below is given before the user has answered.
    box->open();
    return true;
}

// Asks only when there is a window and an original to go back to.
void QuillmereViewController::revertImageToOriginalWithQuestion()
{
    if (!m_window || !_originalImage) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), localizedString("kStringRevertToOriginalMessageAlertText"),
                                QMessageBox::NoButton, m_window);
    box->setObjectName("revertQuestion");
    box->setInformativeText(localizedString("kStringRevertToOriginalAdditionalAlertText"));
    QPushButton* revert = box->addButton(QStringLiteral("Revert"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter therefore confirms the revert, while Escape presses Cancel, the one button with the
    // reject role.
    box->setDefaultButton(revert);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<bool> alive = m_alive;
    connect(box, &QMessageBox::finished, this, [this, alive, box, revert] {
        // The picture changes only on the Revert button; Cancel leaves everything as it was.
        if (alive.lock() && box->clickedButton() == revert) revertImageToOriginal();
    });
    box->open();
}

void QuillmereViewController::revertImageToOriginal()
{
    // Reverting goes through the same path as opening a picture, with the kept original as its
    // input, and not through an undo step made here.
    if (_originalImage) continueOpenImage(_originalImage);
}
