/*
 * Builds the progress panel on the first view() call and relays how the work ended. Creation
 * finishes in awakeFromNib, which needs the labels and the bar to exist and puts in the title
 * stored so far. Before that, setTitle just remembers its text and updateProgress has no effect,
 * as both test the widget pointers. Finishing and cancelling each disable Cancel and then call the
 * delegate as their last step.
 */
#include "ProgressWindow/ProgressViewController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "ProgressWindow/LVProgressBar.h"
#include <QLabel>

namespace {

QLabel* makeLabel(QWidget* parent, const QRect& frame, int pixelSize, const QString& colour)
{
    auto* label = new QLabel(parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f(QStringLiteral("Helvetica"));
    // A size in pixels rather than points keeps the text in step with the fixed pixel frames,
    // whatever the screen's DPI.
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

} // namespace

ProgressViewController::ProgressViewController(QObject* parent)
    : QObject(parent)
{
}

ProgressViewController::~ProgressViewController()
{
    // The panel belongs to whatever it was added to; a panel never handed over goes with us.
    if (_view && !_view->parent()) delete _view.data();
}

QWidget* ProgressViewController::view()
{
    // The QPointer clears itself if the panel's parent destroys it, so a later call builds a new
    // panel.
    if (_view) return _view;
    _view = new QWidget;
    _view->resize(kViewWidth, kViewHeight);
    _view->setAttribute(Qt::WA_TranslucentBackground);
    _titleTextField = makeLabel(_view, QRect(40, 28, kViewWidth - 80, 22), 16, QStringLiteral("white"));
    _progressIndicator = new LVProgressBar(_view);
    _progressIndicator->setGeometry(50, 64, kViewWidth - 100, 14);
    _progressTextField = makeLabel(_view, QRect(50, 82, kViewWidth - 100, 18), 13, QStringLiteral("#aeaeae"));
    _amazingFacts = makeLabel(_view, QRect(40, 102, kViewWidth - 80, 16), 12, QStringLiteral("#aeaeae"));
    // Centred, with 18 pixels below it: x = 400 / 2 - 50 = 150, y = 170 - 31 - 18 = 121.
    _cancelButton = new LVDialogButton(QRect(kViewWidth / 2 - 50, kViewHeight - 31 - 18, 100, 31), _view);
    _cancelButton->setTitle(QStringLiteral("Cancel"));
    connect(_cancelButton, &QAbstractButton::clicked, this, &ProgressViewController::cancelButtonClick);
    awakeFromNib();
    return _view;
}

void ProgressViewController::awakeFromNib()
{
    _titleTextField->setText(_title);
    updateProgress(0);
}

void ProgressViewController::setTitle(const QString& title)
{
    _title = title;
    if (_titleTextField) _titleTextField->setText(title);
}

void ProgressViewController::updateProgress(int percent)
{
    if (_progressIndicator) _progressIndicator->setDoubleValue(percent);
    if (_progressTextField) _progressTextField->setText(QStringLiteral("%1 %").arg(percent));
}

void ProgressViewController::processFinish()
{
    if (_cancelButton) _cancelButton->setEnabled(false);
    // The delegate may drop this controller; nothing of it is touched afterwards.
    if (_delegate) _delegate->modalViewControllerDidFinish(this, false);
}

void ProgressViewController::cancelButtonClick()
{
    // sender() is null when this is called directly rather than by the click signal; the stored
    // button is used then.
    if (auto* sender = qobject_cast<QAbstractButton*>(QObject::sender())) sender->setEnabled(false);
    else if (_cancelButton) _cancelButton->setEnabled(false);
    if (_delegate) _delegate->modalViewControllerDidFinish(this, true);
}
