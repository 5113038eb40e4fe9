#pragma once
// Publishes one custom preset and lets the user pass its code on: the preset file is written at
// once, uploaded on a worker thread when the view loads, and the code shown when the server has
// it. Copy and Email work only with that code; nothing is passed on without one. Posting the
// code on Twitter or Facebook waits for the sharing panels of those services (shown, off).
#include "Foundation/WorkerThread.h"
#include "Presets/CustomPreset.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

class LVDialogButton;
class QLabel;
class QLineEdit;
class SpinnerView;

inline const QString kPresetStorePageURLKey = QStringLiteral("kPresetStorePageURL");

class PresetsShareViewController : public QWidget, public QDCURLHandleDelegate {
    Q_OBJECT
public:
    // The view's size inside its dialog.
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 310;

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

    // Opens a new message in the user's mail program (subject, text); answers whether one opened.
    // xdg-email unless replaced (tests).
    using MailComposer = std::function<bool(const QString& subject, const QString& body)>;
    static void setMailComposer(MailComposer composer);

signals:
    // The upload ended, with or without a code.
    void uploadFinished();

private:
    void setStatus(const QString& text);
    void updateControls();
    void deletePresetFile();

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
};
