#pragma once
// The preset exchange settings of a deployment, for tests that share and load presets against a
// local FTP server: the password is left in the defaults, from where it moves into the keychain
// (a keychain service of the test's own) on first use.
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/Keychain.h"
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include "support/SharingTestServer.h"
#include "support/TestSupport.h"

namespace PresetExchangeSettings {

inline void pointAt(const QString& url, const QString& user, const QString& password)
{
    UserDefaults& d = UserDefaults::standard();
    d.setObject(url, kPresetExchangeServerURLKey);
    d.setObject(user, kPresetExchangeUserNameKey);
    d.setObject(password, kPresetExchangePasswordKey);
    d.setObject(true, kForceNetworkReachableKey);
}

// Short timeouts, a keychain service of the test's own, and the test certificate trusted by the
// transfers (FtpServer::tlsOptions).
inline void begin(const QString& keychainService)
{
    Keychain::setServiceName(keychainService);
    QDCURLHandle::setTimeouts({ 2, 2, 2, 10 });
    QDCURLHandle::setCertificateAuthorityFile(TestHttps::Server::certificateFile());
}

// Forgets the settings, the stored password, the keychain service and the timeouts.
inline void end()
{
    for (const QString& k : { kPresetExchangeServerURLKey, kPresetExchangeUserNameKey, kPresetExchangePasswordKey,
                              kForceNetworkReachableKey, kPresetExchangeAllowPlainFTPKey })
        UserDefaults::standard().removeObjectForKey(k);
    bool gone = false;
    Keychain::deletePassword(kPresetExchangePasswordKey, nullptr, [&](bool, const QString&) { gone = true; });
    TestSupport::spinUntil([&] { return gone; });
    Keychain::setServiceName({});
    QDCURLHandle::setTimeouts({});
    QDCURLHandle::setCertificateAuthorityFile({});
}

} // namespace PresetExchangeSettings
