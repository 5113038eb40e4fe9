#pragma once
// Publishes one custom preset and lets the user pass its code on: the preset file is written at
// once, uploaded on a worker thread when the view loads, and the code shown when the server has
// it. Twitter, Facebook, Copy and Email work only with that code; nothing is passed on without
// one. Twitter and Facebook open their service panel (in its preset-code operation) in a second
// dialog over the first, with Back, Log Out and Upload under it.
#include "Additional/CustomDialog/LVDialog.h"
#include "Foundation/WorkerThread.h"
#include "Presets/CustomPreset.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include "Sharing/SharingServiceProtocol.h"
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

class LVDialogButton;
class QDFacebookViewController;
class QDTwitterViewController;
class QLabel;
class QLineEdit;
class SpinnerView;

inline const QString kPresetStorePageURLKey = QStringLiteral("kPresetStorePageURL");

class PresetsShareViewController : public QWidget,
                                   public QDCURLHandleDelegate,
                                   public LVDialogDelegate,
                                   public QDTwitterViewControllerDelegate,
                                   public QDTwitterViewControllerDataSource,
                                   public QDFacebookViewControllerDelegate,
                                   public QDFacebookViewControllerDataSource {
    Q_OBJECT
public:
    // The view's size inside its dialog.
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 310;
    // The dialog that holds a service panel.
    static constexpr int kServiceDialogSide = 650;

    // Builds the preset's file and writes it to "preset.tmp" in the application's folder.
    explicit PresetsShareViewController(const CustomPresetPtr& preset, QWidget* parent = nullptr);
    // A running upload is cancelled; its outcome is dropped.
    ~PresetsShareViewController() override;

    CustomPresetPtr preset() const { return m_preset; }
    const QVariantMap& presetDictionary() const { return m_presetDictionary; }
    QString presetFilePath() const { return m_presetFilePath; }
    QLabel* presetNameTextField() const { return m_presetNameTextField; }
    QLineEdit* presetCodeTextField() const { return m_presetCodeTextField; }
    QLabel* statusLine() const { return m_statusLine; }
    LVDialogButton* buttonTwitter() const { return m_buttonTwitter; }
    LVDialogButton* buttonFacebook() const { return m_buttonFacebook; }
    LVDialogButton* buttonClipboard() const { return m_buttonClipboard; }
    LVDialogButton* buttonEmail() const { return m_buttonEmail; }
    // The code once the server holds the preset; empty before and after a failed upload.
    QString code() const { return m_code; }
    bool isUploading() const { return m_uploading; }

    // Shows the preset's name and starts the upload.
    void loadView();
    void _uploadPresetToFTP();

    void qdCurlHandleUploadSucceededWithCRC32(const QString& code) override;
    void qdCurlHandleUploadFailedWithErrorString(const QString& text) override;

    void buttonClipboardClick();
    void buttonEmailClick();
    void _emailPreset();
    // The mail's subject and text for the current code.
    QString mailSubject() const;
    QString mailBody() const;

    // ---- Posting the code through a service panel.
    void buttonTwitterClick();
    void buttonFacebookClick();
    void showSharePresetDialog();
    void buttonBackClick();
    void buttonUploadClick();
    void buttonLogOutClick();
    // The service dialog and its parts; nothing before the first panel opened.
    LVDialog* lvDialog() const { return m_lvDialog; }
    QWidget* secondView() const { return m_secondView; }
    LVDialogButton* buttonBack() const { return m_buttonBack; }
    LVDialogButton* buttonUpload() const { return m_buttonUpload; }
    LVDialogButton* buttonLogOut() const { return m_buttonLogOut; }
    QDTwitterViewController* twitterViewController() const { return m_twitter.get(); }
    QDFacebookViewController* facebookViewController() const { return m_facebook.get(); }

    // The service dialog's close button.
    void destructiveButtonClickInDialog(LVDialog* dialog) override;

    void qdTwitterViewControllerWantsRelease(QDTwitterViewController* panel) override;
    void qdTwitterControllerDidChangePassword(QDTwitterViewController*) override { updateServiceControls(); }
    QString presetCodePrefixToPostOnTwitter() override;
    QString presetCodeToPostOnTwitter() override { return m_code; }

    void qdFacebookViewControllerWantsRelease(QDFacebookViewController* panel) override;
    void qdFinishUpladingFacebookViewController(QDFacebookViewController*) override { updateServiceControls(); }
    void qdFacebookControllerDidChangeAccessToken(QDFacebookViewController*) override { updateServiceControls(); }
    void updateControls() override { updateServiceControls(); }
    QString presetCodePrefixToPostOnFacebook() override;
    QString presetCodeToPostOnFacebook() override { return m_code; }
    QString appLinkToPostOnFacebook() override;
    QString appLinkNameToPostOnFacebook() override;

    // Opens a new message in the user's mail program (subject, text); answers whether one opened.
    // xdg-email unless replaced (tests).
    using MailComposer = std::function<bool(const QString& subject, const QString& body)>;
    static void setMailComposer(MailComposer composer);

signals:
    // The upload ended, with or without a code.
    void uploadFinished();

private:
    void setStatus(const QString& text);
    void updateShareControls();
    void updateServiceControls();
    void deletePresetFile();
    void placePanel(QWidget* panelView);

    CustomPresetPtr m_preset;
    QVariantMap m_presetDictionary;
    QString m_presetFilePath;
    QString m_writeError;
    QString m_code;
    bool m_uploading = false;
    bool m_loaded = false;
    std::shared_ptr<WorkerThread::State> m_transfer;
    QLabel* m_presetNameTextField = nullptr;
    QLineEdit* m_presetCodeTextField = nullptr;
    QLabel* m_statusLine = nullptr;
    SpinnerView* m_spinner = nullptr;
    class QTimer* m_spinnerTimer = nullptr;
    LVDialogButton* m_buttonTwitter = nullptr;
    LVDialogButton* m_buttonFacebook = nullptr;
    LVDialogButton* m_buttonClipboard = nullptr;
    LVDialogButton* m_buttonEmail = nullptr;
    std::unique_ptr<QDTwitterViewController> m_twitter;
    std::unique_ptr<QDFacebookViewController> m_facebook;
    LVDialog* m_lvDialog = nullptr;
    QWidget* m_secondView = nullptr;
    LVDialogButton* m_buttonBack = nullptr;
    LVDialogButton* m_buttonUpload = nullptr;
    LVDialogButton* m_buttonLogOut = nullptr;
};
