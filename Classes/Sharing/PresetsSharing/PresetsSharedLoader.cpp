/*
 * Loads a shared preset in steps that each hand over to the next: the typed code is normalised and
 * checked, a short delay passes, the account is read, the file is downloaded and then verified.
 * Each step ends either in the next one or in fail, which is the common way out for errors.
 * m_loading ties them together: cancel clears it, and callbacks that arrive afterwards return
 * without telling the delegate.
 */
#include "Sharing/PresetsSharing/PresetsSharedLoader.h"
#include "Additional/ServiceUtils.h"
#include "Presets/CustomPresetsManager.h"
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Sharing/PresetsSharing/PresetShareFile.h"
#include <QDir>
#include <QFile>
#include <cstdio>

PresetsSharedLoader::PresetsSharedLoader(QObject* parent)
    : QObject(parent)
{
}

PresetsSharedLoader::~PresetsSharedLoader()
{
    cancel();
}

QString PresetsSharedLoader::presetFilePath()
{
    // An empty answer means there is no folder to write to, and callers have to test for it.
    const QString dir = ServiceUtils::appLibraryDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(kSharedPresetFileName);
}

QString PresetsSharedLoader::message(const QString& key)
{
    return ServiceUtils::stringForKey(key);
}

unsigned PresetsSharedLoader::integerFromVersionString(const QString& version)
{
    return PresetShareFile::integerFromVersionString(version);
}

// Covers each stage: the delayed call is withdrawn, a running worker is told to abort, and
// clearing m_loading silences an account answer or an outcome already queued.
void PresetsSharedLoader::cancel()
{
    m_pendingDownload.cancel();
    if (m_transfer) m_transfer->cancelled = true;
    m_transfer.reset();
    m_loading = false;
}

// The state is cleared before the delegate is called, so the delegate finds the loader idle and
// may start another load from inside its callback.
void PresetsSharedLoader::fail(const QString& message)
{
    m_loading = false;
    m_transfer.reset();
    if (_delegate) _delegate->presetsSharedLoaderDidFailLoadPresetWithErrorMessage(this, message);
}

// An earlier load is dropped without an answer. The refusals below reach the delegate before this
// call returns.
void PresetsSharedLoader::loadPresetWithCode(const QString& typed)
{
    cancel();
    m_loading = true;
    if (!ServiceUtils::connectedToNetwork()) {
        fail(message(QStringLiteral("kStringNoNetworkConnection")));
        return;
    }
    const QString code = PresetShareFile::normalizedCode(typed);
    // Only a well-formed code ever becomes part of a URL.
    if (!PresetShareFile::isWellFormedCode(code)) {
        fail(message(QStringLiteral("kStringInvalidPresetCode")));
        return;
    }
    const QString path = presetFilePath();
    // Removes what an earlier load left, so the file at this path can only come from the new
    // download.
    if (!path.isEmpty() && QFile::exists(path)) QFile::remove(path);
    // A moment for the caller's disabled dialog and spinner to be drawn.
    m_pendingDownload = DelayedCall::after(100, [this, code] { presetDownloadWithCode(code); });
}

// Can be called directly, so it sets m_loading and checks the code again itself.
void PresetsSharedLoader::presetDownloadWithCode(const QString& code)
{
    m_loading = true;
    if (!PresetShareFile::isWellFormedCode(code)) {
        fail(message(QStringLiteral("kStringInvalidPresetCode")));
        return;
    }
    const QString path = presetFilePath();
    if (path.isEmpty()) {
        fail(QStringLiteral("The application folder cannot be made."));
        return;
    }
    PresetExchangeAccount::read(this, [this, code, path](const PresetExchangeAccount& account) {
        if (!m_loading) return; // cancelled meanwhile
        if (!account.error.isEmpty()) {
            fail(account.error);
            return;
        }
        // The code is appended as it is, so directoryURL has to end in its own separator. The
        // loader is both delegate and guard, and its deletion drops the outcome.
        m_transfer = QDCURLHandle::startDownload(account.directoryURL + code, path, account.userName, account.password,
                                                 this, this);
    });
}

void PresetsSharedLoader::qdCurlHandleDownloadSucceededWithFileAtPath(const QString& path)
{
    if (!m_loading) return;
    const PresetShareFile::CheckResult r
        = PresetShareFile::checkFile(path, PresetShareFile::bundleShortVersion(), CustomPresetsManager::effectLookup());
    // A missing preset means refusal: the technical detail goes to stderr, and the user gets the
    // text for messageKey.
    if (!r.preset) {
        std::fprintf(stderr, "The shared preset was refused: %s\n", qPrintable(r.detail));
        fail(message(r.messageKey));
        return;
    }
    m_loading = false;
    m_transfer.reset();
    if (_delegate) _delegate->presetsSharedLoaderRecievedPreset(this, r.preset);
}

void PresetsSharedLoader::qdCurlHandleDownloadFailedWithErrorString(const QString& text)
{
    if (!m_loading) return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
    // libcurl's text for CURLE_FTP_COULDNT_RETR_FILE contains these words, and QDCURLHandle gives
    // that text for each form of missing file. Here it means that nobody has shared this code.
    if (text.contains(QLatin1String("RETR failed")))
        fail(message(QStringLiteral("kStringNoPresetCodeInDatabase")));
    else
        fail(text);
}
