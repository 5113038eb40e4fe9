#pragma once
// The progress panel shown inside a style-1 dialog while something long runs: a title, a
// skinned bar, the percentage and Cancel. It reports one outcome to its delegate (finished or
// cancelled) and never closes itself.
#include <QObject>
#include <QPointer>
#include <QString>

class LVDialogButton;
class LVProgressBar;
class ProgressViewController;
class QLabel;
class QWidget;

class ProgressViewControllerControllerDelegate {
public:
    virtual ~ProgressViewControllerControllerDelegate() = default;
    // isCanceled false: the owner reported the end (processFinish); true: the user pressed
    // Cancel. The receiver hides the dialog holding the panel, and on a cancel stops the work.
    virtual void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) = 0;
};

class ProgressViewController : public QObject {
    Q_OBJECT
public:
    explicit ProgressViewController(QObject* parent = nullptr);
    ~ProgressViewController() override;

    // The panel's size.
    static constexpr int kViewWidth = 400;
    static constexpr int kViewHeight = 170;

    ProgressViewControllerControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(ProgressViewControllerControllerDelegate* d) { _delegate = d; }

    // The panel, made on first use with the title shown and the progress at 0.
    QWidget* view();
    bool isViewLoaded() const { return !_view.isNull(); }

    QString title() const { return _title; }
    // Nothing shows as an empty title.
    void setTitle(const QString& title);
    // The bar at `percent` and the text "percent %".
    void updateProgress(int percent);
    // The work ended: Cancel is disabled and the delegate hears isCanceled false.
    void processFinish();
    // The Cancel button's action: the button is disabled and the delegate hears isCanceled true.
    void cancelButtonClick();

    LVDialogButton* cancelButton() const { return _cancelButton; }
    void setCancelButton(LVDialogButton* b) { _cancelButton = b; }
    QLabel* titleTextField() const { return _titleTextField; }
    QLabel* progressTextField() const { return _progressTextField; }
    LVProgressBar* progressIndicator() const { return _progressIndicator; }

private:
    void awakeFromNib();

    ProgressViewControllerControllerDelegate* _delegate = nullptr;
    QLabel* _titleTextField = nullptr;
    QLabel* _progressTextField = nullptr;
    // A second text line of the panel's layout that nothing fills.
    QLabel* _amazingFacts = nullptr;
    LVProgressBar* _progressIndicator = nullptr;
    LVDialogButton* _cancelButton = nullptr;
    QPointer<QWidget> _view;
    QString _title;
};
