#pragma once
// Turns a preset code the user typed into a preset: normalises the code, downloads the shared
// preset file on a worker thread, checks it against this installation and hands the preset, or
// a message for the user, to the delegate on the main thread. Exactly one answer per load.
#include "Foundation/MainQueue.h"
#include "Foundation/WorkerThread.h"
#include "Presets/CustomPreset.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include <QObject>
#include <QString>
#include <memory>

class PresetsSharedLoader;

class PresetsSharedLoaderDelegate {
public:
    virtual ~PresetsSharedLoaderDelegate() = default;
    virtual void presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader* loader,
                                                                      const QString& message) = 0;
    virtual void presetsSharedLoaderRecievedPreset(PresetsSharedLoader* loader, const CustomPresetPtr& preset) = 0;
};

class PresetsSharedLoader : public QObject, public QDCURLHandleDelegate {
    Q_OBJECT
public:
    explicit PresetsSharedLoader(QObject* parent = nullptr);
    // Cancels a load in flight; its delegate hears nothing more.
    ~PresetsSharedLoader() override;

    PresetsSharedLoaderDelegate* delegate() const { return _delegate; }
    void setDelegate(PresetsSharedLoaderDelegate* d) { _delegate = d; }

    // The entry point. A code that is not 1 to 8 hexadecimal characters once normalised is
    // refused before anything touches the network or the disk.
    void loadPresetWithCode(const QString& typed);
    // Downloads the file of a normalised code to "preset.tmp" and checks it.
    void presetDownloadWithCode(const QString& code);
    static unsigned integerFromVersionString(const QString& version);
    bool isLoading() const { return m_loading; }
    // Whether the file is being downloaded now.
    bool isDownloading() const { return m_loading && m_transfer != nullptr; }
    // Stops a load in flight without an answer.
    void cancel();

    void qdCurlHandleDownloadSucceededWithFileAtPath(const QString& path) override;
    void qdCurlHandleDownloadFailedWithErrorString(const QString& text) override;

    // The local copy of the downloaded file.
    static QString presetFilePath();
    // A user-visible text of the text table.
    static QString message(const QString& key);

private:
    void fail(const QString& message);

    PresetsSharedLoaderDelegate* _delegate = nullptr;
    bool m_loading = false;
    DelayedCall m_pendingDownload;
    std::shared_ptr<WorkerThread::State> m_transfer;
};
