#pragma once
// The in-window modal dialog: a translucent black overlay over a parent view with a skinned
// centre panel on it. Its buttons only report to the delegate; the owner closes it with
// hideDialog. While any dialog is shown, the editor window beneath takes no input.
//
// Positions inside the centre panel are kept from its lower-left corner, y growing upward, so
// that the controls and the owner's content stay put against the bottom edge whatever height
// the panel is shown at.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>

class LVDialog;
class LVDialogButton;
class LVView;
class QAbstractButton;
class QLabel;
class QWidget;

class LVDialogDelegate {
public:
    virtual ~LVDialogDelegate() = default;
    // Cancel, the close button or Escape.
    virtual void destructiveButtonClickInDialog(LVDialog*) {}
    // Ok or Done, or Return.
    virtual void okButtonClickInDialog(LVDialog*) {}
};

// What a dialog needs of the editor window: its interaction lock.
class LVDialogEditor {
public:
    virtual ~LVDialogEditor() = default;
    virtual void setDisabledInteractions(bool disabled) = 0;
};

class LVDialog : public QObject {
    Q_OBJECT
public:
    // 0: panel with a close button; 1: panel for the owner's content; 2: form with Cancel, Done,
    // close button and a title line; 3: question with Cancel, Ok and a centred message.
    explicit LVDialog(int style, QObject* parent = nullptr);
    ~LVDialog() override;

    // The panel size of the default layout; the reference width of the style-2 buttons.
    static constexpr double kDefaultPanelWidth = 390;
    static constexpr double kDefaultPanelHeight = 245;

    // How dialogs find the editor whose interactions they lock (the application installs
    // LVDocumentController::currentDocumentController here); none means no editor.
    static void setCurrentEditorLookup(std::function<LVDialogEditor*()> lookup);
    // The number of dialogs shown in the process.
    static int shownDialogCount();

    int style() const { return _style; }
    LVDialogDelegate* delegate() const { return _delegate; }
    void setDelegate(LVDialogDelegate* d) { _delegate = d; }
    QSizeF dialogSize() const { return _dialogSize; }
    // The panel size of the next show; the empty size means the default of the style.
    void setDialogSize(const QSizeF& size) { _dialogSize = size; }
    QString dialogDoneButtonTitle() const { return _dialogDoneButtonTitle; }
    void setDialogDoneButtonTitle(const QString& t) { _dialogDoneButtonTitle = t; }

    // The overlay, made on first use.
    QWidget* view();
    bool isViewLoaded() const { return !_view.isNull(); }
    // The centre panel; nothing before the view is loaded.
    LVView* dialogCenterView() const { return _dialogCenterView; }
    bool isShown() const { return _counted; }

    // The controls, each made on first use.
    LVDialogButton* destructiveButton();
    QAbstractButton* closeButton();
    LVDialogButton* okButton();
    QLabel* messageTextField();
    // The Cancel button, or nothing when it was never made.
    LVDialogButton* destrurctiveButton() const { return _destructiveButton; }

    // Lays the dialog out over `parent` (nothing: a zero-sized overlay) and fades it in.
    void showInView(QWidget* parent, const QString& message = QString());
    // Fades the dialog out and removes it 0.3 s later, even when the owner deletes the dialog
    // in the meantime.
    void hideDialog();
    void hideDialogWithoutAnimation();
    void performRemoveView() { hideDialogWithoutAnimation(); }
    void setVisibleView();
    void setMessageText(const QString& text);
    // Adds the owner's content to the centre panel. Its geometry is read like every position in
    // the panel: x and y from the panel's lower-left corner, y upward.
    void addSubview(QWidget* view);
    // Disables or enables Ok, Cancel and the close button, where they exist.
    void setDisableControls(bool disabled);

    void destructiveButtonClick();
    void okButtonClick();

    // A control's frame in the panel, from its lower-left corner, y upward (for layout checks).
    QRectF frameInPanel(QWidget* control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget* control, const QRectF& frameFromBottom);
    void layoutPanel();
    void cancelPendingRemoval();

    LVView* _dialogCenterView = nullptr;
    int _style;
    LVDialogDelegate* _delegate = nullptr;
    LVDialogButton* _destructiveButton = nullptr;
    QAbstractButton* _closeButton = nullptr;
    LVDialogButton* _okButton = nullptr;
    QLabel* _messageTextField = nullptr;
    QSizeF _dialogSize;
    QString _dialogDoneButtonTitle;

    // Held as a plain widget: events reach the filter while the overlay is being destroyed.
    QPointer<QWidget> _view;
    QPointer<QWidget> _parentView;
    // Every child of the panel with its frame from the lower-left corner.
    QHash<QWidget*, QRectF> _frames;
    bool _counted = false;
    class QTimer* _removalTimer = nullptr;
};
