#pragma once
// What every sharing test stands on: a defaults file and keychain service of its own, the HTTPS
// test server trusted, the network taken as reachable, alerts recorded instead of shown, and the
// browser replaced by a recorder that tests can make follow a login.
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/UserDefaults.h"
#include "Sharing/HttpRequest.h"
#include "Sharing/Keychain.h"
#include "Sharing/LoginRedirect.h"
#include "Sharing/SharingSettings.h"
#include "support/SharingTestServer.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

class RecordingDocument : public ServiceUtilsDocument {
public:
    QVariantMap lvStrings() const override { return ServiceUtils::loadStringsTable(); }
    void showAlertSheet(const QString& message, const QString&, const QString&) override { alerts << message; }
    QStringList alerts;
};

struct SharingFixture : ::testing::Test {
    QTemporaryDir dir;
    TestSupport::ScopedDefaults defaults;
    QString defaultsPath;
    RecordingDocument document;
    QList<QUrl> browserOpened;
    std::unique_ptr<TestHttps::Server> server;

    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES")) qputenv("LUMIVANE_RESOURCES", LUMIVANE_RESOURCES_DIR);
        TestHttps::Server::trustCertificate();
    }

    void SetUp() override
    {
        defaultsPath = dir.filePath("defaults.ini");
        defaults.use(defaultsPath);
        Keychain::setServiceName("LumivaneTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        UserDefaults::standard().setObject(true, kForceNetworkReachableKey);
        ServiceUtils::setCurrentDocumentProvider([this]() -> ServiceUtilsDocument* { return &document; });
        LoginRedirect::setBrowserOpener([this](const QUrl& u) {
            browserOpened << u;
            return true;
        });
        HttpRequest::setDefaultTimeout(20000);
        server = std::make_unique<TestHttps::Server>();
    }

    void TearDown() override
    {
        server.reset();
        LoginRedirect::setBrowserOpener({});
        ServiceUtils::setCurrentDocumentProvider({});
        HttpRequest::setDefaultTimeout(0);
        Keychain::setServiceName({});
    }

    // Points the settings at the test server.
    void pointAtServer(std::initializer_list<QString> keys)
    {
        for (const QString& k : keys) UserDefaults::standard().setObject(server->base(), k);
    }
    void setting(const QString& key, const QString& value) { UserDefaults::standard().setObject(value, key); }

    QByteArray defaultsFile()
    {
        UserDefaults::standard().synchronize();
        QFile f(defaultsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What a browser does at the end of a login: a GET of the redirect address with `query`.
    static bool followRedirect(const QUrl& callback, const QByteArray& query)
    {
        QTcpSocket s;
        s.connectToHost(callback.host(), quint16(callback.port()));
        if (!s.waitForConnected(3000)) return false;
        s.write("GET " + callback.path().toUtf8() + "?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        s.flush();
        bool answered = TestSupport::spinUntil([&] { return s.bytesAvailable() > 0 || s.state() != QAbstractSocket::ConnectedState; }, 30000);
        return answered && s.readAll().startsWith("HTTP/1.1 200");
    }

    bool waitForAlert(int count = 1, int ms = 30000)
    {
        return TestSupport::spinUntil([&] { return document.alerts.size() >= count; }, ms);
    }
};

// A picture of w × h pixels in one colour.
inline ImagePtr solidPicture(int w, int h, uint8_t r = 200, uint8_t g = 120, uint8_t b = 40)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = r;
        px[i + 2] = g;
        px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}
