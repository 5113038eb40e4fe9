#pragma once
// The Mail panel: one button that puts the picture into a new message of the user's mail program
// with a fixed subject and text; the user adds the recipient and sends it there. No network, no
// login, no Upload button of the host.
#include "Sharing/SharingServiceProtocol.h"
#include <QObject>
#include <QPointer>

class LVDialogButton;

class QDMailViewController : public QObject, public SharingServiceProtocol {
    Q_OBJECT
public:
    explicit QDMailViewController(QObject* parent = nullptr);
    ~QDMailViewController() override;

    static constexpr int kViewWidth = 600;
    static constexpr int kViewHeight = 340;

    QWidget* view() override;
    LVDialogButton* sendMailButton() const { return _sendMailButton; }
    QDMailViewControllerDataSource* dataSource() const { return _dataSource; }
    void setDataSource(QDMailViewControllerDataSource* d) { _dataSource = d; }
    QDMailViewControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(QDMailViewControllerDelegate* d) { _delegate = d; }

    // The message's subject and text.
    static QString messageSubject();
    static QString messageContent();
    // The attachment's file name.
    static QString attachmentName();

    void sendMailButtonClick();
    void cancelRequest() override {}
    void quitController() override;
    void performOperation() override { sendMailButtonClick(); }
    bool canUpload() override { return false; }

signals:
    // A message was handed to the mail program (ok) or could not be (the alert has been shown).
    void messageComposed(bool ok);

private:
    void _delayedSendEmailHandler();
    void _sendEmail();
    // In the editor's own full screen: leaves it and closes the sharing dialog.
    static void leaveFullScreen();

    LVDialogButton* _sendMailButton = nullptr;
    QDMailViewControllerDataSource* _dataSource = nullptr;
    QDMailViewControllerDelegate* _delegate = nullptr;
    QPointer<QWidget> m_view;
};
