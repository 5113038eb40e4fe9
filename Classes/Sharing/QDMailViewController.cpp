/*
 * Hands the picture to the user's mail program as an attachment to a prepared message. A click on
 * the button is put off to the next turn of the event loop, then _sendEmail() fetches the picture
 * from the data source, encodes it and passes it to MailComposer. Success and failure both end
 * with messageComposed and then leaveFullScreen(), which may close the sharing dialog and with it
 * this panel.
 */
#include "Sharing/QDMailViewController.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Sharing/MailComposer.h"
#include "Sharing/SharingPanelSupport.h"
#include "Sharing/SharingPicture.h"
#include "Sharing/SharingSettings.h"
#include <QLabel>
#include <QApplication>
#include <QTimer>

QDMailViewController::QDMailViewController(QObject* parent)
    : QObject(parent)
{
}

QDMailViewController::~QDMailViewController()
{
    delete m_view;
}

QString QDMailViewController::messageSubject() { return QStringLiteral("Lumivane picture"); }

QString QDMailViewController::messageContent()
{
    // The address is optional: when the setting is missing or only blanks, the text ends after the
    // greeting, without an empty line.
    const QString address = UserDefaults::standard().stringForKey(SharingSettings::kProductWebAddress).trimmed();
    return QStringLiteral("Hey there,\nJust made this in Lumivane for Mac. It\u2019s fantastic!\n") +
           (address.isEmpty() ? QString() : address + "\n");
}

// The bytes are JPEG, and so is the name: a ".png" name would make the recipient's programs
// misread the picture.
QString QDMailViewController::attachmentName() { return QStringLiteral("image.jpg"); }

QWidget* QDMailViewController::view()
{
    if (m_view) return m_view;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("mailPanel"));
    m_view->resize(kViewWidth, kViewHeight);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    auto* info = SharingText::makeLabel(
        QStringLiteral("A new message with your picture opens in your mail program.\nAdd the recipient there and send it."),
        m_view, 15);
    info->setAlignment(Qt::AlignCenter);
    // Both lie in the top 190 points: a dialog in a window lower than 768 points shows no more of
    // the panel than that.
    info->setGeometry(20, 30, kViewWidth - 40, 60);
    _sendMailButton = new LVDialogButton(m_view);
    _sendMailButton->setObjectName(QStringLiteral("sendMailButton"));
    _sendMailButton->setButtonSizeType(1);
    _sendMailButton->setTitle(QStringLiteral("New Message"));
    _sendMailButton->setGeometry((kViewWidth - 200) / 2, 110, 200, _sendMailButton->artworkHeight());
    connect(_sendMailButton, &QPushButton::clicked, this, [this] { sendMailButtonClick(); });
    return m_view;
}

void QDMailViewController::sendMailButtonClick()
{
    // After the click has finished.
    QTimer::singleShot(0, this, [this] { _delayedSendEmailHandler(); });
}

void QDMailViewController::quitController()
{
    if (_delegate) _delegate->qdMailViewControllerWantsRelease(this);
}

void QDMailViewController::_delayedSendEmailHandler()
{
    _sendEmail();
}

// The timer is bound to qApp and the lambda captures nothing, so it still runs if the panel is
// deleted in the meantime. The document is looked up at that later moment. Outside full screen
// nothing happens and the sharing dialog stays open.
void QDMailViewController::leaveFullScreen()
{
    // After this panel's own work: closing the dialog releases the panel.
    QTimer::singleShot(0, qApp, [] {
        ServiceUtilsDocument* editor = ServiceUtils::currentDocument();
        if (!editor || !editor->isFullScreen()) return;
        editor->setFullScreenMode(false);
        editor->closeSharingWindow();
    });
}

void QDMailViewController::_sendEmail()
{
    const ImagePtr picture = _dataSource ? _dataSource->imageForMailUpload() : nullptr;
    const QByteArray jpeg = QDExtesions::dataFromNSImage(picture);
    // Without a picture there is nothing to attach, so the mail program is not opened. Listeners
    // still get messageComposed(false).
    if (jpeg.isEmpty()) {
        SharingText::alert(QStringLiteral("The picture could not be prepared for the message."));
        emit messageComposed(false);
        leaveFullScreen();
        return;
    }
    // The button stays disabled until the composer answers, so a second click cannot start another
    // message meanwhile. The callback enables it again whether or not composing worked.
    if (_sendMailButton) _sendMailButton->setEnabled(false);
    MailComposer::compose(messageSubject(), messageContent(), jpeg, attachmentName(), this,
                          [this](bool ok, const QString& error) {
                              if (_sendMailButton) _sendMailButton->setEnabled(true);
                              if (!ok) {
                                  qWarning("Mail: %s", qPrintable(error));
                                  SharingText::alert(QStringLiteral("Mail application not found"));
                              }
                              // Listeners are told before full screen is left, while the panel
                              // still exists.
                              emit messageComposed(ok);
                              // The mail program's window must be seen.
                              leaveFullScreen();
                          });
}
