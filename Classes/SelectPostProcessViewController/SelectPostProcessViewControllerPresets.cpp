// The browser's custom-preset dialogs: save what was applied as a preset, rename, delete, share
// and add a preset by its share code. Each runs in the one in-window dialog the browser keeps.
#include "SelectPostProcessViewController/SelectPostProcessViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UndoManager.h"
#include "Presets/CustomPresetsManager.h"
#include "UI/SpinnerView.h"
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace {
// The identifier under which the browser remembers the item chosen in the Presets tab;
// forgetSelectedItem takes it when the selected preset is deleted.
const QString kPresetsTab = QStringLiteral("Presets");
constexpr QSize kLoadByCodeDialogSize(500, 300);
// The dialog and the share view are both given this size, so the view placed at 0,0 fills the
// panel exactly.
constexpr QSize kShareDialogSize(PresetsShareViewController::kWidth, PresetsShareViewController::kHeight);

// Returns a label without a parent, so the caller has to hand it to a dialog with addSubview. The
// opacity goes from 0 to 1 and is scaled to the 0 to 255 range for the style sheet: the info
// line's 0.6 becomes 153.
QLabel* plainLabel(const QString& text, int pixels, double alpha, Qt::Alignment align, const QRect& frame)
{
    auto* label = new QLabel(text);
    // The info line shows what the exchange server's transfer reported.
    label->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(pixels);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    label->setGeometry(frame);
    return label;
}
}

CustomPresetsManager& SelectPostProcessViewController::presetsManager() const
{
    return m_presetsManager ? *m_presetsManager : CustomPresetsManager::sharedCustomPresetsManager();
}

// Closing the open dialog also clears every pending preset, the field pointers and the loader.
// Callers therefore set these only after this call; a pending preset stored before it would be
// lost and Ok would no longer know what to do.
LVDialog* SelectPostProcessViewController::createDialogWithStyle(int style)
{
    closeCurrentDialog();
    _currentDialog = new LVDialog(style);
    _currentDialog->setDelegate(this);
    return _currentDialog;
}

void SelectPostProcessViewController::closeCurrentDialog()
{
    // With no dialog open nothing is touched, so this may be called at any time, as
    // createDialogWithStyle does.
    if (!_currentDialog) return;
    // The share view goes with the dialog's overlay and cancels its upload then.
    _presetsShareViewController = nullptr;
    _presetForDeleting.reset();
    _presetForAdding.reset();
    LVDialog* dialog = _currentDialog;
    // Cleared before hideDialog, so that a button callback arriving while the dialog hides fails
    // the comparison with _currentDialog and is ignored.
    _currentDialog = nullptr;
    dialog->hideDialog();
    dialog->setDelegate(nullptr);
    // This runs inside the dialog's own button handlers: it goes once they have returned. Its
    // overlay (with the fields below) leaves when the fade-out ends.
    dialog->deleteLater();
    _infoForDialog = nullptr;
    _presetNameTextField = nullptr;
    _presetCodeTextField = nullptr;
    _loadIndicator = nullptr;
    // This may run inside the loader's own callback: the loader goes once that has returned.
    if (PresetsSharedLoader* loader = _presetsLoader) {
        // The member and the delegate are cleared before cancel, so a result reported by the
        // cancellation itself cannot reach this object or be taken for the current loader's.
        _presetsLoader = nullptr;
        loader->setDelegate(nullptr);
        loader->cancel();
        loader->deleteLater();
    }
    _presetForEditing.reset();
}

void SelectPostProcessViewController::showDialogInfo(const QString& text)
{
    // Dialogs without a name or code field have no info line, and the text is then dropped.
    if (!_infoForDialog) return;
    // The one line under the field: a long message (a transfer's own text) takes a smaller type
    // instead of being cut.
    QFont font = _infoForDialog->font();
    // Tries 12, 11, 10 and 9 pixels and keeps the first that fits. In the 400 pixel line, a text
    // 430 wide at 12 and 395 wide at 11 is shown at 11. A text too wide even at 9 stays at 9.
    // Starting from 12 each time lets a short message regain the full size after a long one.
    for (int pixels = 12; pixels >= 9; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= _infoForDialog->width()) break;
    }
    _infoForDialog->setFont(font);
    _infoForDialog->setText(text);
}

// The name or code field with its label and the info line, in the dialog's panel.
void SelectPostProcessViewController::addPresetDialogField(LVDialog* dialog, const QString& label, bool codeField)
{
    // The code field is 60 pixels narrower to leave room for the loading spinner: it ends at 180 +
    // 200 = 380, and the spinner starts at 390.
    auto* field = new LVTextView(codeField ? QRect(180, 118, 200, 22) : QRect(180, 118, 260, 22));
    field->setStyle(0);
    field->setObjectName(codeField ? QStringLiteral("presetCodeTextField") : QStringLiteral("presetNameTextField"));
    dialog->addSubview(field);
    dialog->addSubview(plainLabel(label, 16, 1.0, Qt::AlignRight, QRect(50, 126, 115, 22)));
    _infoForDialog = plainLabel(QString(), 12, 0.6, Qt::AlignHCenter, QRect(50, 100, 400, 15));
    _infoForDialog->setObjectName(QStringLiteral("infoForDialog"));
    dialog->addSubview(_infoForDialog);
    // Just one of the two pointers is set for a dialog, and okButtonClickInDialog relies on this
    // to tell a name from a code.
    if (codeField) _presetCodeTextField = field;
    else _presetNameTextField = field;
}

void SelectPostProcessViewController::addPresetButtonClick()
{
    CustomPresetsManager& presets = presetsManager();
    if (presets.canCreatePreset()) {
        // The new preset is only pending here. It is put in the manager's list by okForPresetName,
        // so cancelling the dialog drops it.
        addPreset(presets.createCustomPresetWithName());
        return;
    }
    // One centred Ok: the Cancel button moves to the middle and takes its title.
    LVDialog* dialog = createDialogWithStyle(3);
    dialog->showInView(_bottomContentView->parentWidget(), localizedString(QStringLiteral("kStringAlertTextCantAddPreset")));
    QPushButton* cancel = dialog->destructiveButton();
    QAbstractButton* ok = dialog->okButton();
    const QRectF c = dialog->frameInPanel(cancel);
    const QRectF o = dialog->frameInPanel(ok);
    // Half the distance between the two left edges puts Cancel midway between the old places: with
    // Cancel at 100 and Ok at 260 it moves by 80 to 180. Cancel is the button that stays because
    // its click closes the dialog, whereas okButtonClickInDialog would find nothing pending and
    // leave it open.
    const double shift = std::round((o.x() - c.x()) * 0.5);
    cancel->setText(QStringLiteral("Ok"));
    cancel->move(cancel->x() + int(shift), cancel->y());
    ok->hide();
}

// Serves both a preset made from the applied effects and one received by share code. A null preset
// opens no dialog and leaves an open one alone.
void SelectPostProcessViewController::addPreset(const CustomPresetPtr& preset)
{
    if (!preset) return;
    LVDialog* dialog = createDialogWithStyle(2);
    _presetForAdding = preset;
    addPresetDialogField(dialog, QStringLiteral("Preset Name:"), false);
    _presetNameTextField->setText(preset->name());
    dialog->showInView(_bottomContentView->parentWidget(), localizedString(QStringLiteral("kStringAddPresetDialogTitle")));
    _presetNameTextField->setFocus(Qt::OtherFocusReason);
    // With the suggested name selected, typing replaces it at once, while Ok accepts it as it
    // stands.
    _presetNameTextField->selectAll();
}

void SelectPostProcessViewController::editButtonClickInTableViewCell(QDTableViewCell* cell)
{
    if (!cell || !cell->customPreset()) return;
    // A shared pointer of its own keeps the preset alive whatever becomes of the cell while the
    // dialog is open.
    const CustomPresetPtr preset = cell->customPreset();
    LVDialog* dialog = createDialogWithStyle(2);
    _presetForEditing = preset;
    addPresetDialogField(dialog, QStringLiteral("Preset Name:"), false);
    _presetNameTextField->setText(preset->name());
    dialog->showInView(_bottomContentView->parentWidget(), QStringLiteral("Edit Preset"));
    _presetNameTextField->setFocus(Qt::OtherFocusReason);
    _presetNameTextField->selectAll();
}

// Only asks for confirmation; the preset stays in the list until okButtonClickInDialog runs with
// _presetForDeleting set.
void SelectPostProcessViewController::deleteButtonClickInTableViewCell(QDTableViewCell* cell)
{
    if (!cell || !cell->customPreset()) return;
    const CustomPresetPtr preset = cell->customPreset();
    LVDialog* dialog = createDialogWithStyle(3);
    _presetForDeleting = preset;
    dialog->showInView(_bottomContentView->parentWidget(), QStringLiteral("Delete Preset?"));
}

void SelectPostProcessViewController::shareButtonClickInTableViewCell(QDTableViewCell* cell)
{
    if (cell && cell->customPreset()) showShareDialogForPreset(cell->customPreset());
}

void SelectPostProcessViewController::exportPresetMenuItemClick()
{
    // Without a selected preset cell the menu item does nothing; the check also guards the
    // dereference of _selectedCell.
    if (isPresetExportValid()) showShareDialogForPreset(_selectedCell->customPreset());
}

bool SelectPostProcessViewController::isPresetExportValid() const
{
    return _selectedCell && _selectedCell->customPreset();
}

void SelectPostProcessViewController::showShareDialogForPreset(const CustomPresetPtr& preset)
{
    LVDialog* dialog = createDialogWithStyle(0);
    dialog->setDialogSize(kShareDialogSize);
    auto* view = new PresetsShareViewController(preset);
    view->setGeometry(QRect(QPoint(0, 0), kShareDialogSize));
    dialog->addSubview(view);
    _presetsShareViewController = view;
    // A style-0 dialog shows no title line of its own: the share view carries "Share Preset".
    dialog->showInView(_bottomContentView->parentWidget(), QStringLiteral("Share Preset"));
    view->loadView();
}

// Ok passes the code to okForPresetCode, which starts the loader. A failure leaves this dialog
// open for another try; a received preset closes it and leads to the naming dialog of addPreset.
void SelectPostProcessViewController::addPresetWithShareCodeClick()
{
    LVDialog* dialog = createDialogWithStyle(2);
    // Made after createDialogWithStyle, whose closing of the previous dialog would otherwise
    // cancel this loader too.
    _presetsLoader = new PresetsSharedLoader(this);
    _presetsLoader->setDelegate(this);
    dialog->setDialogSize(kLoadByCodeDialogSize);
    dialog->setDialogDoneButtonTitle(localizedString(QStringLiteral("kStringAddPresetWithShareCodeDialogDoneButtonTitle")));
    dialog->addSubview(plainLabel(localizedString(QStringLiteral("kStringPresetShareCodeUserInfo")), 16, 1.0,
                                  Qt::AlignRight, QRect(40, 175, 400, 22)));
    addPresetDialogField(dialog, QStringLiteral("Preset Code:"), true);
    auto* spinner = new SpinnerView;
    spinner->setGeometry(390, 128, 16, 16);
    dialog->addSubview(spinner);
    spinner->hide();
    _loadIndicator = spinner;
    dialog->showInView(_bottomContentView->parentWidget(),
                       localizedString(QStringLiteral("kStringAddPresetWithShareCodeDialogTitle")));
    _presetCodeTextField->setFocus(Qt::OtherFocusReason);
}

void SelectPostProcessViewController::destructiveButtonClickInDialog(LVDialog* dialog)
{
    if (dialog == _currentDialog) closeCurrentDialog();
}

void SelectPostProcessViewController::okButtonClickInDialog(LVDialog* dialog)
{
    if (dialog != _currentDialog) return;
    if (_presetForDeleting) {
        // closeCurrentDialog resets the member, so a local copy holds the preset through the
        // deletion and the reload.
        const CustomPresetPtr preset = _presetForDeleting;
        // The selection is dropped before the preset is deleted, so that neither the cell pointer,
        // the index nor the remembered name still refers to it. When another preset is selected,
        // that selection is left alone here.
        if (_selectedCell && _selectedCell->customPreset() == preset) {
            _selectedCell->setSelected(false);
            _selectedCell = nullptr;
            _currentEffectIndex = -1;
            forgetSelectedItem(kPresetsTab);
            if (_owner) _owner->setTool(QuillmereTool::EffectsStrip);
        }
        presetsManager().deletePreset(preset.get());
        reloadEffectsTableView();
        closeCurrentDialog();
    } else if ((_presetForAdding || _presetForEditing) && _presetNameTextField) {
        okForPresetName(_presetNameTextField->text());
    } else if (_presetCodeTextField) {
        okForPresetCode(_presetCodeTextField->text());
    }
    // Runs after a refused name or code as well, not just after a completed action.
    _validateChainEffectsButtons();
}

// Handles both adding and renaming. Each refusal shows a message and returns with the dialog open
// and the preset unchanged. The length is counted in UTF-16 units, so a character outside the
// basic plane, such as an emoji, uses two of the 31.
void SelectPostProcessViewController::okForPresetName(const QString& name)
{
    // The field takes at most 31 characters as the user types or pastes; a longer text can only
    // come from elsewhere and is refused the same way.
    if (!ServiceUtils::isTextFieldStringValid(name, ServiceUtils::kPresetName) || name.size() > 31) {
        showDialogInfo(QStringLiteral("Invalid preset name"));
        return;
    }
    if (name.isEmpty()) {
        showDialogInfo(localizedString(QStringLiteral("kStringPresetWithNoNameAlertText")));
        return;
    }
    CustomPresetsManager& presets = presetsManager();
    const CustomPresetPtr existing = presets.presetWithName(name);
    if (_presetForAdding) {
        if (existing) {
            showDialogInfo(localizedString(QStringLiteral("kStringPresetWithNameExistsAlertText")));
            return;
        }
        const CustomPresetPtr preset = _presetForAdding;
        // The name is set before the preset joins the list, so the manager receives it under its
        // final name.
        preset->setName(name);
        presets.addPreset(preset);
        reloadEffectsTableView();
        closeCurrentDialog();
        return;
    }
    // An unchanged name finds the preset being edited, which counts as success. This test has to
    // precede the duplicate check: otherwise pressing Ok on "Warm" without editing it would report
    // that "Warm" is already taken.
    if (existing == _presetForEditing) {
        closeCurrentDialog();
        return;
    }
    if (existing) {
        showDialogInfo(localizedString(QStringLiteral("kStringPresetWithNameExistsAlertText")));
        return;
    }
    // The manager rewrites its list when a preset's name changes.
    _presetForEditing->setName(name);
    reloadEffectsTableView();
    // Keeps whatever the selection update registers out of the undo history, so a rename adds no
    // undo step. The two calls must stay paired, with no return between them, or undo would remain
    // disabled.
    if (_undoManager) _undoManager->disableUndoRegistration();
    _handleChainEffectsSelection();
    if (_undoManager) _undoManager->enableUndoRegistration();
    closeCurrentDialog();
}

void SelectPostProcessViewController::okForPresetCode(const QString& code)
{
    if (!ServiceUtils::isTextFieldStringValid(code, ServiceUtils::kPresetCode)) {
        showDialogInfo(QStringLiteral("Preset code contains illegal characters"));
        return;
    }
    // Return in the field while a code loads changes nothing.
    if (!_presetsLoader || _presetsLoader->isLoading()) return;
    // Removes the message of an earlier failed attempt before the new one starts.
    showDialogInfo(QString());
    if (_loadIndicator) {
        _loadIndicator->show();
        _loadIndicator->startAnimation();
        // The timer belongs to the spinner and is destroyed with it. Its period is 1000 / 12 = 83
        // ms in whole numbers, about twelve steps a second, and its name is how the failure
        // callback finds it.
        auto* turn = new QTimer(_loadIndicator);
        turn->setObjectName(QStringLiteral("loadIndicatorTimer"));
        connect(turn, &QTimer::timeout, _loadIndicator, &SpinnerView::step);
        turn->start(1000 / 12);
    }
    _presetCodeTextField->setReadOnly(true);
    // Disables the dialog's controls first; the buttons that must stay usable are switched on
    // again afterwards, so this order matters.
    _currentDialog->setDisableControls(true);
    // Cancel and the close button stay: closing the dialog stops the download.
    if (QAbstractButton* cancel = _currentDialog->destructiveButton()) cancel->setEnabled(true);
    if (QAbstractButton* close = _currentDialog->closeButton()) close->setEnabled(true);
    // Started last, so the spinner and the locked field are already in place even if the loader
    // reports back before this call returns.
    _presetsLoader->loadPresetWithCode(code);
}

void SelectPostProcessViewController::presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader* loader,
                                                                                            const QString& message)
{
    // A loader whose dialog was closed is no longer _presetsLoader, so its late result cannot
    // alter a dialog opened since.
    if (loader != _presetsLoader || !_currentDialog) return;
    if (_loadIndicator) {
        _loadIndicator->stopAnimation();
        _loadIndicator->hide();
        // Without this, each retry would add another timer to the same spinner and make it turn
        // faster.
        qDeleteAll(_loadIndicator->findChildren<QTimer*>(QStringLiteral("loadIndicatorTimer")));
    }
    if (_presetCodeTextField) _presetCodeTextField->setReadOnly(false);
    _currentDialog->setDisableControls(false);
    showDialogInfo(message);
}

// The naming dialog opens through a delayed call that holds its own copy of the preset pointer and
// is dropped if the browser is destroyed first. A dialog opened during the 300 ms wait is closed
// by addPreset, which makes its own.
void SelectPostProcessViewController::presetsSharedLoaderRecievedPreset(PresetsSharedLoader* loader,
                                                                        const CustomPresetPtr& preset)
{
    if (loader != _presetsLoader) return;
    closeCurrentDialog();
    // The user names the received preset before it joins the list.
    QTimer::singleShot(300, this, [this, preset] { addPreset(preset); });
}
