// The update check against a feed served by a local HTTPS stand-in.
#include "UI/SoftwareUpdater.h"
#include "Foundation/UserDefaults.h"
#include "support/SharingTestServer.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {
// Finds the dialog by its object name, and the cast holds only while that name belongs to a
// QMessageBox. Null while no such dialog is visible, so the test can poll it.
QMessageBox* updateDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "softwareUpdateDialog" && w->isVisible()) return static_cast<QMessageBox*>(w);
    return nullptr;
}
}

TEST(SoftwareUpdater, OnlyAnHttpsFeedIsReadAndItsTextsShowAsPlainText)
{
    TestHttps::Server::trustCertificate();
    TestHttps::Server server;
    const QByteArray title = "<h1>Injected</h1><img src=\"file:///etc/hostname\">";
    server.setHandler([&](const TestHttps::Request&) {
        // The title is escaped for XML, so parsing the feed gives back the literal tags. The
        // second item has the higher version, so only its plain-HTTP link can keep it out.
        return TestHttps::Response{200,
                                   "<feed><item><title>" + QString::fromUtf8(title).toHtmlEscaped().toUtf8() + "</title><version>9.0</version>"
                                   "<link>https://127.0.0.1/get</link></item>"
                                   "<item><version>9.5</version><link>http://127.0.0.1/plain</link></item></feed>",
                                   "application/xml"};
    });
    // The version belongs to the whole process: 1.0 makes both 9.0 and 9.5 newer, and the old
    // value is put back at the end.
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("1.0");
    SoftwareUpdater& updater = SoftwareUpdater::sharedUpdater();
    QVariantList offered;
    // Answers the last index: 0 for the one item expected, -1 for an empty list.
    updater.setDelegate([&](const QVariantList& items) {
        offered = items;
        return int(items.size()) - 1;
    });

    // Feeds that are not HTTPS are never fetched.
    for (const char* feed : {"http://127.0.0.1:9/feed", "file:///etc/passwd"}) {
        UserDefaults::standard().setObject(QString::fromLatin1(feed), SoftwareUpdater::kFeedURLKey);
        updater.checkForUpdates();
        // Asked before the event loop runs again, so a request just started would still count as
        // checking.
        EXPECT_FALSE(updater.isChecking()) << feed;
    }

    UserDefaults::standard().setObject(server.base() + "/feed", SoftwareUpdater::kFeedURLKey);
    updater.checkForUpdates();
    ASSERT_TRUE(TestSupport::spinUntil([] { return updateDialog() != nullptr; }));
    QMessageBox* box = updateDialog();
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(QString::fromUtf8(title))) << box->text().toStdString();
    // The item with a plain-HTTP link was never offered.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].toMap().value("link").toString(), "https://127.0.0.1/get");
    box->close();

    UserDefaults::standard().removeObjectForKey(SoftwareUpdater::kFeedURLKey);
    QCoreApplication::setApplicationVersion(savedVersion);
    // The shared updater outlives this test, and the delegate refers to the local `offered`.
    updater.setDelegate({});
}
