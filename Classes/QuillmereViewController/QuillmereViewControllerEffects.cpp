// The road of one edit in the window: choosing an effect, preset or frame, its preview, Apply at
// full size behind the progress panel, the result inside one named undo step, and the frame toggle.
#include "Additional/Controls/LVView.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QMessageBox>
#include <QPushButton>

namespace {
// The Adjust filter is recognised by this name alone. If the filter's own name changed, it would
// be previewed in the effect panel and pushed to the engine like an ordinary effect.
const QString kAdjustFilterName = QStringLiteral("Super Filter");
// Time allowed for the effects strip to slide away before the full-size render begins.
constexpr int kAutohideApplyDelayMilliseconds = 300;

bool isAdjustFilter(PostProcess* effect)
{
    return effect && effect->get_name() == kAdjustFilterName;
}

bool isFrame(PostProcess* effect)
{
    return effect && effect->isFrame();
}
}

// ---- Choosing and previewing.

void QuillmereViewController::selectPostProcess(PostProcess* effect)
{
    if (isFrame(effect)) {
        // A frame's result replaces the canvas picture instead of lying over it as a preview, so
        // side by side mode is ended.
        if (_imageView) _imageView->setIsCompareMode(false);
    } else {
        validateFrameButton();
    }
    _selectedPostProcess = effect;
    _selectedPreset.reset();
    reloadPreviewWithPP(effect, isEffectsSidebarShowed());
    // Stepping from one item to the next keeps the panel open; it shows the new one.
    if (_tool == QuillmereTool::EffectPanel) fillEffectPanel();
}

void QuillmereViewController::selectPreset(const CustomPresetPtr& preset)
{
    _selectedPreset = preset;
    _selectedPostProcess = nullptr;
    reloadPreviewWithPreset(preset);
    if (_tool == QuillmereTool::EffectPanel) fillEffectPanel();
}

// Asks for a preview and makes sure the matching tool is open. The Adjust filter, an applied frame
// at its applied value, and all other effects take three different ways.
void QuillmereViewController::reloadPreviewWithPP(PostProcess* effect, bool animated)
{
    (void)animated;
    if (!effect) return;
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    if (isAdjustFilter(effect)) {
        // The Adjust filter can arrive here from its panel without having been selected, so it is
        // made the pending change.
        _selectedPostProcess = effect;
        render->generateImageForPostProcess(effect, true, this);
        setTool(QuillmereTool::Adjust);
        return;
    }
    setTool(QuillmereTool::EffectPanel);
    // A frame's next preview replaces the reduced one; anything else is laid over the picture.
    if (!isFrame(effect)) dropReducedFramePreview();
    // The applied frame at the value it was applied with is already what the picture shows.
    PostProcessParameter* p1 = effect->param_1();
    // Example: a frame applied at 40 and moved to 55 is rendered anew; set to 40 again, it needs
    // no render, and _image is simply put back with the preview removed. A frame without a first
    // parameter always matches.
    if (effect == _currentFrameEffect && (!p1 || p1->value() == _frameParametr)) {
        m_reducedFramePreview.reset();
        if (_imageView) {
            _imageView->setImage(_image, true);
            _imageView->setPreviewImage(nullptr, true);
        }
    } else {
        // With a mask present the preview must respect it, so a setting that left the mask out is
        // switched off first.
        if (render->hasMask()) render->setGenerateWithoutMask(false);
        render->generateImageForPostProcess(effect, true, this);
    }
}

void QuillmereViewController::reloadPreviewWithPreset(const CustomPresetPtr& preset)
{
    if (!preset) return;
    // A preset's preview is laid over the picture, so a reduced frame still on the canvas has to
    // go first.
    dropReducedFramePreview();
    QuillmereRenderLink::shared()->generateImageForPreset(preset, true, this);
    setTool(QuillmereTool::EffectPanel);
}

void QuillmereViewController::slidersDidChange()
{
    // A preset shows no parameters, so only a selected effect is previewed again.
    if (_tool == QuillmereTool::EffectPanel && _selectedPostProcess) reloadPreviewWithPP(_selectedPostProcess);
}

void QuillmereViewController::cancelButtonDidClick()
{
    // Deselecting happens while the effect panel is still the tool; after the switch below this
    // test would fail.
    if (_tool == QuillmereTool::EffectPanel && _selectPostProcessViewController) _selectPostProcessViewController->deselectCurrentEffect();
    setTool(QuillmereTool::EffectsStrip);
    if (_selectPostProcessViewController) _selectPostProcessViewController->cleanSelectedItems();
}

// ---- Apply.

void QuillmereViewController::applyButtonDidClick()
{
    // The Adjust tool skips hiding the strip and clearing the browser's selection.
    if (_tool == QuillmereTool::Adjust) {
        generateImageForSelectedPostProcessOrPreset();
        return;
    }
    if (UserDefaults::standard().boolForKey("k_Autohide_Bottom_Pannel")) {
        if (_selectPostProcessViewController && !_selectPostProcessViewController->bottomContentViewHidden())
            _selectPostProcessViewController->hidePostProcessesButtonClick();
        m_effectsToolbarShown = false;
        afterApplyingEffect = true;
    }
    if (afterApplyingEffect) {
        // Wait for the strip to finish sliding away.
        std::weak_ptr<bool> alive = m_alive;
        DelayedCall::after(kAutohideApplyDelayMilliseconds, [this, alive] {
            // What to render is read when the delay ends, not when Apply was clicked. The check
            // covers a window closed in those 300 milliseconds.
            if (alive.lock()) generateImageForSelectedPostProcessOrPreset();
        });
    } else {
        generateImageForSelectedPostProcessOrPreset();
    }
    if (_selectPostProcessViewController) _selectPostProcessViewController->cleanSelectedItems();
}

void QuillmereViewController::generateImageForSelectedPostProcessOrPreset()
{
    // Without a selection or a picture there is nothing to render. The user is told, if there is a
    // window to tell them in, and no progress panel opens.
    if ((!_selectedPostProcess && !_selectedPreset) || !_image) {
        if (!m_window) return;
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), localizedString("kStringNoFilterSelected"),
                                    QMessageBox::Ok, m_window);
        box->setObjectName("noFilterAlert");
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    QString title;
    if (_selectedPostProcess)
        title = _tool == QuillmereTool::Adjust ? QStringLiteral("Applying changes")
                           : QStringLiteral("Applying %1 effect").arg(_selectedPostProcess->get_name());
    else
        title = QStringLiteral("Applying %1 preset").arg(_selectedPreset->name());
    // Has to come before the render request. A full-size result that arrives with no progress
    // panel is taken for a cancelled one and thrown away.
    showProgressDialog(title);
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    // The false asks for full size; previews pass true. The same flag comes back with the result
    // and decides how it is treated.
    if (_selectedPostProcess) render->generateImageForPostProcess(_selectedPostProcess, false, this);
    else render->generateImageForPreset(_selectedPreset, false, this);
}

namespace {
// Fades the dialog out; it goes once the fade is over, whoever held it.
void releaseDialog(LVDialog*& dialog)
{
    if (!dialog) return;
    // The delegate is removed before hiding, so this closing is not reported to the window. The
    // caller's pointer is cleared through the reference and cannot be used after the deletion.
    dialog->setDelegate(nullptr);
    dialog->hideDialog();
    dialog->deleteLater();
    dialog = nullptr;
}
} // namespace

void QuillmereViewController::showProgressDialog(const QString& title)
{
    // Clears away an earlier progress panel and other dialogs first, so that one progress panel
    // exists at a time and its pointer stands for the current render.
    if (_progressViewController) {
        _progressViewController->deleteLater();
        _progressViewController = nullptr;
    }
    closeCurrentDialog();
    releaseDialog(m_progressDialog);
    _progressViewController = new ProgressViewController(this);
    _progressViewController->setDelegate(this);
    _progressViewController->setTitle(title);
    QWidget* panel = _progressViewController->view();
    m_progressDialog = new LVDialog(1, this);
    m_progressDialog->setDialogSize(panel->size());
    m_progressDialog->addSubview(panel);
    m_progressDialog->showInView(_contentView);
}

void QuillmereViewController::postProcessesManagerDidChangedProgress(int64_t percent)
{
    if (_progressViewController) _progressViewController->updateProgress(int(percent));
}

// Takes down the progress panel after a finished or a cancelled render. A call from a panel that
// has since been replaced is ignored, or it would close the new one.
void QuillmereViewController::modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled)
{
    if (!controller || controller != _progressViewController) return;
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    if (isCanceled) {
        // A command waiting for the applied picture is dropped, since that picture will not come.
        // Otherwise it would run after some later, unrelated Apply.
        _continueAfterApplyingSelector = nullptr;
        m_maskPainter->cancelEntering();
        nc.postNotification(kProcessingAreCanceled);
        QuillmereRenderLink::shared()->cancelGeneratingImage();
    }
    // The panel is released before the preview is asked for again, so that its result is taken
    // for a preview and not for the cancelled render.
    releaseDialog(m_progressDialog);
    _progressViewController = nullptr;
    // Deleted later and not here, because the controller is the caller and is still running its
    // own code.
    controller->deleteLater();
    if (isCanceled) {
        // The effect or preset stays selected after cancelling, so the user returns to its preview
        // and can go on changing it.
        if (_selectedPostProcess) reloadPreviewWithPP(_selectedPostProcess, isEffectsSidebarShowed());
        else if (_selectedPreset) reloadPreviewWithPreset(_selectedPreset);
    }
    // Sent after a normal finish too, not only after a cancel.
    nc.postNotification(kProcessingCancelingAreFinished);
}

const QString kRenderFailedMessage = QStringLiteral("The effect cannot be rendered for this picture");

// ---- Results.

void QuillmereViewController::postProcessesManagerFinishPostProcess(PostProcess* effect, const ImagePtr& resultImage,
                                                                    const ImagePtr& beforeFrameResult, bool isPreview)
{
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    stopPreviewSpinner();
    const bool frame = isFrame(effect);
    // A full-size result nobody waits for any more (its panel was cancelled) changes nothing.
    const bool stale = !isPreview && !_progressViewController && !m_maskPainter->isEntering();
    if (!resultImage || stale) {
        dropReducedFramePreview();
        if (!resultImage && _progressViewController) _progressViewController->processFinish();
        // A render that failed (memory an extreme picture would need) is not a silent no-op.
        if (!resultImage && !stale) displayDropdownAlertViewWithMessage(kRenderFailedMessage);
        render->clearClient(this);
        return;
    }
    // A frame's result takes the place of its reduced preview on the canvas.
    if (frame) m_reducedFramePreview.reset();
    if (!frame && isPreview) {
        // Side by side, the new preview takes the right half in place.
        if (_imageView) _imageView->setPreviewImage(resultImage, true);
        render->clearClient(this);
        // The histogram reads the preview, so it is refreshed after the new preview has been set.
        updateHistogram();
        return;
    }
    if (frame && _imageView) {
        // The framed picture replaces the canvas picture, and the preview is removed so that it
        // does not cover the frame.
        _imageView->setImage(resultImage, true);
        _imageView->setPreviewImage(nullptr, true);
    }
    if (m_maskPainter->isEntering()) {
        render->setGenerateWithoutMask(false);
        if (_progressViewController) _progressViewController->processFinish();
        render->clearClient(this);
        // The painter gets the version without the frame when there is one. Nothing is applied and
        // no undo step is made on this path.
        m_maskPainter->finishEntering(beforeFrameResult ? beforeFrameResult : resultImage);
        return;
    }

    if (_progressViewController) _progressViewController->processFinish();
    // Read before a frame switches registration off, so that the end of the method can tell
    // whether to switch it on again.
    const bool undoEnabled = _undoManager && _undoManager->isUndoRegistrationEnabled();
    if (_tool == QuillmereTool::Adjust) {
        // Marks the change as no longer pending; otherwise needApplyCurrentPostProcessOrPreset
        // would ask for the same change to be rendered again.
        _selectedPostProcess = nullptr;
        if (_imageView && _imageView->isCompareMode()) handleCompareModeExitFromSuperFilter();
    } else if (frame) {
        // Applying or moving a frame leaves no undo step of its own.
        if (_undoManager) _undoManager->disableUndoRegistration();
    } else {
        if (_selectPostProcessViewController) _selectPostProcessViewController->deselectCurrentEffect();
        // Leaves the effect panel before the picture is replaced. A frame stays in its panel so
        // that its slider can still be moved.
        setTool(QuillmereTool::EffectsStrip);
    }

    // Everything registered up to endUndoGrouping becomes one step under the effect's name.
    if (_undoManager) _undoManager->beginUndoGrouping();
    // Frames and the Adjust filter are not pushed to the engine; the other effects are.
    if (!isAdjustFilter(effect) && !frame) m_engine->pushEffect(effect);
    if (frame) {
        // Saved only for the first frame. When one frame follows another, _image already carries
        // the old frame, and saving it would put the new frame around it for good.
        if (!_savedImageWithoutFrame) setSavedImageWithoutFrame(_image);
        setCurrentFrameEffect(effect);
        setFrameParametr(effect->param_1() ? effect->param_1()->value() : 0);
    } else {
        // With a frame on, the result is framed and beforeFrameResult is the same picture without
        // it, which later effects and hiding the frame need. Without a frame the result serves as
        // both.
        setSavedImageWithoutFrame(beforeFrameResult ? beforeFrameResult : resultImage);
    }
    _setImage(resultImage, true);
    // Puts the slider's parameter back to the value the frame was applied with, in case replacing
    // the picture changed it. The two must be equal for reloadPreviewWithPP to see that no render
    // is needed.
    if (frame && effect->param_1()) effect->param_1()->setValue(_frameParametr);
    if (_undoManager) {
        _undoManager->setActionName(effect->get_name());
        _undoManager->endUndoGrouping();
    }
    validateFrameButton();

    // Runs after the group is closed, so what the waiting command registers does not become part
    // of this effect's step.
    resumeAfterApplying();
    if (frame && _undoManager && undoEnabled) _undoManager->enableUndoRegistration();
    render->clearClient(this);
    validateUndoRedoButtonsState();
}

// Follows the same order as an effect's result, without the frame and mask painter branches: a
// preview is only shown, a full-size result becomes one undo step.
void QuillmereViewController::postProcessesManagerFinishPreset(const CustomPresetPtr& preset, const ImagePtr& resultImage,
                                                               const ImagePtr& beforeFrameResult, bool isPreview)
{
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    stopPreviewSpinner();
    // A full-size result needs its progress panel to be accepted. That is also why the panel can
    // be used below without another null check.
    const bool stale = !isPreview && !_progressViewController;
    if (!resultImage || stale || !preset) {
        if (!resultImage && _progressViewController) _progressViewController->processFinish();
        if (!resultImage && !stale && preset) displayDropdownAlertViewWithMessage(kRenderFailedMessage);
        render->clearClient(this);
        return;
    }
    if (isPreview) {
        if (_imageView) _imageView->setPreviewImage(resultImage, true);
        render->clearClient(this);
        return;
    }
    _progressViewController->processFinish();
    setTool(QuillmereTool::EffectsStrip);
    if (_undoManager) _undoManager->beginUndoGrouping();
    m_engine->pushPreset(preset);
    // Keeps the unframed version for later effects; when there is no separate one, the result
    // itself is already unframed.
    setSavedImageWithoutFrame(beforeFrameResult ? beforeFrameResult : resultImage);
    _setImage(resultImage, true);
    if (_undoManager) {
        // A preset called Warm gives the step name "preset Warm".
        _undoManager->setActionName(QStringLiteral("preset %1").arg(preset->name()));
        _undoManager->endUndoGrouping();
    }
    resumeAfterApplying();
    render->clearClient(this);
    validateUndoRedoButtonsState();
}

// Runs the command stored by renderPendingBeforeCommand, at most once. With no window or a
// minimised one the command stays stored; with a hidden window it moves to
// _continueAfterHiddenSelector.
void QuillmereViewController::resumeAfterApplying()
{
    if (!_continueAfterApplyingSelector) return;
    if (!m_window || m_window->isMinimized()) return;  // runs when the window is restored
    std::function<void()> action = std::move(_continueAfterApplyingSelector);
    // Emptied before the action runs, because the action may itself store a new command, which
    // clearing afterwards would lose. A moved-from function is not sure to be empty, so it is set
    // to null explicitly.
    _continueAfterApplyingSelector = nullptr;
    if (m_window->isVisible()) action();
    else _continueAfterHiddenSelector = std::move(action);
}

// ---- Commands that need the final picture.

bool QuillmereViewController::needApplyCurrentPostProcessOrPreset() const
{
    // A frame whose full-size drawing has not arrived yet is not yet part of the picture.
    if (_tool == QuillmereTool::EffectPanel)
        return _selectedPreset || (_selectedPostProcess && (!_selectedPostProcess->isFrame() || m_reducedFramePreview));
    if (_tool == QuillmereTool::Adjust) return _selectedPostProcess != nullptr;
    return _tool == QuillmereTool::MaskPainter;
}

// True means a render was started and the caller must stop, since resume carries the command on
// later. False means nothing was pending: resume is not called, and the caller continues by
// itself.
bool QuillmereViewController::renderPendingBeforeCommand(std::function<void()> resume)
{
    if (!needApplyCurrentPostProcessOrPreset()) return false;
    // Stored before the render starts, so it is in place however soon the result comes.
    _continueAfterApplyingSelector = std::move(resume);
    generateImageForSelectedPostProcessOrPreset();
    return true;
}

// ---- Frames.

void QuillmereViewController::postProcessesManagerShowFramePreview(PostProcessesManager*, PostProcess* frame,
                                                                   const ImagePtr& image)
{
    // A preview for a frame that is no longer selected arrives too late and is ignored; showing it
    // would cover the newer choice.
    if (!image || !isFrame(frame) || frame != _selectedPostProcess || !_imageView) return;
    m_reducedFramePreview = image;
    _imageView->setImage(image, true);
    _imageView->setPreviewImage(nullptr, true);
}

void QuillmereViewController::dropReducedFramePreview()
{
    if (!m_reducedFramePreview) return;
    // The picture goes back only if the canvas still shows the reduced frame. If something else
    // has been put there since, only the reference is dropped.
    if (_imageView && _imageView->image() == m_reducedFramePreview) _imageView->setImage(_image, false);
    m_reducedFramePreview.reset();
}

// The button is usable when a frame is shown or has been hidden and can return, and checked only
// while one is shown.
void QuillmereViewController::validateFrameButton()
{
    if (!_frameButton) return;
    _frameButton->setEnabled(_currentFrameEffect || _savedFrameEffect);
    _frameButton->setChecked(_currentFrameEffect != nullptr);
}

// Moves a frame between two places: current while it is shown, saved while it is hidden. Hiding a
// frame applied at 35 leaves the saved value at 35 and the current one at 0; showing it moves the
// 35 back.
void QuillmereViewController::frameButtonClick()
{
    QuillmereRenderLink* render = QuillmereRenderLink::shared();
    SelectPostProcessViewController* browser = _selectPostProcessViewController.get();
    if (_currentFrameEffect) {
        if (browser) browser->forgetSelectedItem(QStringLiteral("Frames"));
        _hideShowFrameButtonClicked = true;
        if (_undoManager) _undoManager->beginUndoGrouping();
        // The unframed picture goes on the canvas before its saved copy is cleared, and the
        // current frame is copied to the saved one below before it is set to null. In another
        // order the picture or the frame would be lost.
        _setImage(savedImageWithoutFrame(), true);
        setSavedImageWithoutFrame(nullptr);
        setSavedFrameEffect(_currentFrameEffect);
        setSavedFrameParametr(_frameParametr);
        setCurrentFrameEffect(nullptr);
        setFrameParametr(0);
        if (_undoManager) {
            _undoManager->setActionName(QStringLiteral("Hide frame"));
            _undoManager->endUndoGrouping();
        }
        validateFrameButton();
        // If the hidden frame's own panel was open, it is closed, as there is no shown frame left
        // for it to adjust.
        if (isFrame(_selectedPostProcess)) {
            _selectedPostProcess->freeMemory();
            _selectedPostProcess = nullptr;
            setTool(QuillmereTool::EffectsStrip);
        } else if (_selectedPostProcess) {
            // Another effect was being tried over the framed picture, so its preview is requested
            // again for the unframed one.
            reloadPreviewWithPP(_selectedPostProcess);
        } else if (_selectedPreset) {
            reloadPreviewWithPreset(_selectedPreset);
        }
    } else if (_savedFrameEffect) {
        _hideShowFrameButtonClicked = true;
        const ImagePtr unframed = _image;
        // The frame is drawn directly and returned here, without the progress panel or a result
        // callback.
        const ImagePtr framed = render->getFramedImageForPPFrame(_savedFrameEffect, _savedFrameParametr, unframed);
        if (!framed) {
            // Nothing else has been changed and no undo group is open yet, so a failed drawing
            // leaves the frame hidden and still available.
            _hideShowFrameButtonClicked = false;
            return;
        }
        if (_undoManager) _undoManager->beginUndoGrouping();
        // The unframed picture stays the input of later effects while the frame is shown.
        setSavedImageWithoutFrame(unframed);
        setCurrentFrameEffect(_savedFrameEffect);
        setFrameParametr(_savedFrameParametr);
        setSavedFrameEffect(nullptr);
        setSavedFrameParametr(0);
        _setImage(framed, true);
        if (_undoManager) {
            _undoManager->setActionName(QStringLiteral("Show frame"));
            _undoManager->endUndoGrouping();
        }
        validateFrameButton();
        PostProcess* shown = _currentFrameEffect;
        if ((_tool == QuillmereTool::EffectsStrip || _tool == QuillmereTool::EffectPanel) && browser && browser->selectedTab() == 1) {
            // On the Frames tab the shown frame opens in its panel at the value it was shown with.
            setTool(QuillmereTool::EffectsStrip);
            _selectedPostProcess = shown;
            // Matches the parameter to the applied value, so a preview request for this frame
            // finds it already in the picture and renders nothing.
            if (PostProcessParameter* p1 = shown->param_1()) p1->setValue(_frameParametr);
            setTool(QuillmereTool::EffectPanel);
        } else if (_selectedPostProcess) {
            reloadPreviewWithPP(_selectedPostProcess);
        } else if (_selectedPreset) {
            reloadPreviewWithPreset(_selectedPreset);
        }
        if (browser) {
            // The counterpart of forgetSelectedItem on hiding: the browser marks the frame again,
            // and its current cell is then selected anew.
            browser->rememberSelectedItem(QStringLiteral("Frames"), shown->get_name());
            browser->qdPopoverViewDidSelectCellAtIndex(nullptr, browser->qdPopoverViewSelectedCellIndex());
        }
    }
    // Reached after hiding and after showing, since both add a step of their own, unlike applying
    // a frame.
    validateUndoRedoButtonsState();
}

// ---- What the mask painter asks of the window.

void QuillmereViewController::rebuildWorkingBitmaps() { m_engine->rebuildWorkingBitmaps(); }

void QuillmereViewController::reloadEffectsTableView()
{
    if (_selectPostProcessViewController) _selectPostProcessViewController->reloadEffectsTableView();
}

void QuillmereViewController::cleanSelectedEffects()
{
    if (_selectPostProcessViewController) _selectPostProcessViewController->cleanSelectedItems();
}
