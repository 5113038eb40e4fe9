/*
 * Tests the keychain calls, blocking and with callbacks, and the move of login values out of the
 * user defaults. Each test has its own service name and defaults file, so it neither sees nor
 * changes real entries. Secrets are also looked for in the raw bytes of the defaults file, since a
 * key gone from memory could still be on disk.
 */
#include "Foundation/UserDefaults.h"
#include "Sharing/Keychain.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
// A keychain service and a defaults file of the test's own.
struct KeychainFixture : ::testing::Test {
    QTemporaryDir dir;
    TestSupport::ScopedDefaults defaults;
    QString defaultsPath;
    void SetUp() override
    {
        // A new UUID for each test means no item can be left from an earlier run, which the first
        // read below depends on.
        Keychain::setServiceName("LumivaneTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        defaultsPath = dir.filePath("defaults.ini");
        defaults.use(defaultsPath);
    }
    // The service name is set for the whole process and would otherwise carry over into later
    // tests.
    void TearDown() override { Keychain::setServiceName({}); }
    // Synchronizes first so that the bytes include pending changes. A file that cannot be opened
    // reads as empty.
    QByteArray defaultsFile()
    {
        UserDefaults::standard().synchronize();
        QFile f(defaultsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
}

TEST_F(KeychainFixture, WritesReadsAndDeletesItems)
{
    QString error;
    // A missing item gives no value and no error text, which lets a caller tell it from a failed
    // read.
    EXPECT_EQ(Keychain::readPasswordAndWait("flickr.authToken", &error), std::nullopt);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(Keychain::writePasswordAndWait("flickr.authToken", "72157-abc", &error)) << error.toStdString();
    EXPECT_EQ(Keychain::readPasswordAndWait("flickr.authToken"), QString("72157-abc"));
    ASSERT_TRUE(Keychain::writePasswordAndWait("flickr.authToken", "replaced"));
    EXPECT_EQ(Keychain::readPasswordAndWait("flickr.authToken"), QString("replaced"));
    EXPECT_TRUE(Keychain::deletePasswordAndWait("flickr.authToken"));
    EXPECT_EQ(Keychain::readPasswordAndWait("flickr.authToken"), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_TRUE(Keychain::deletePasswordAndWait("flickr.authToken"));
    EXPECT_FALSE(defaultsFile().contains("72157"));
}

TEST_F(KeychainFixture, LoginValueInTheDefaultsMovesToTheKeychain)
{
    UserDefaults::standard().setObject("EAAB-secret-token", "facebook.accessToken");
    UserDefaults::standard().setObject("someone", "k_Twitter_User_Name_Key");
    UserDefaults::standard().synchronize();
    // Shows that the secret really was on disk, so its absence later is due to the move.
    ASSERT_TRUE(defaultsFile().contains("EAAB-secret-token"));

    EXPECT_EQ(Keychain::readLoginValueAndWait("facebook.accessToken"), QString("EAAB-secret-token"));
    EXPECT_FALSE(UserDefaults::standard().hasKey("facebook.accessToken"));
    EXPECT_FALSE(defaultsFile().contains("EAAB-secret-token"));
    // Only the value asked for moves; user names stay in the defaults.
    EXPECT_EQ(UserDefaults::standard().stringForKey("k_Twitter_User_Name_Key"), "someone");
    // The next read finds it in the keychain.
    EXPECT_EQ(Keychain::readLoginValueAndWait("facebook.accessToken"), QString("EAAB-secret-token"));
    EXPECT_EQ(Keychain::readPasswordAndWait("facebook.accessToken"), QString("EAAB-secret-token"));

    // If deleting cleared only the keychain, the next login read would find this old copy, move it
    // over and return it.
    UserDefaults::standard().setObject("stale", "facebook.accessToken");
    bool done = false;
    Keychain::deleteLoginValue("facebook.accessToken", nullptr, [&](bool ok, const QString&) { done = ok; });
    ASSERT_TRUE(TestSupport::spinUntil([&] { return done; }));
    EXPECT_FALSE(UserDefaults::standard().hasKey("facebook.accessToken"));
    EXPECT_EQ(Keychain::readLoginValueAndWait("facebook.accessToken"), std::nullopt);
}

TEST_F(KeychainFixture, AnswerIsDroppedWhenTheCallerHasGone)
{
    ASSERT_TRUE(Keychain::writePasswordAndWait("k", "v"));
    bool called = false;
    auto* context = new QObject;
    Keychain::readPassword("k", context, [&](std::optional<QString>, QString) { called = true; });
    // Deleted before the event loop runs again, while the answer is still pending.
    delete context;
    bool other = false;
    // Asked second and without a context, so its answer shows that the loop has run and the first
    // read had its chance to call back.
    Keychain::readPassword("k", nullptr, [&](std::optional<QString> v, QString) { other = v == QString("v"); });
    ASSERT_TRUE(TestSupport::spinUntil([&] { return other; }));
    EXPECT_FALSE(called);
}
