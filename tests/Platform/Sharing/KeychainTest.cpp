#include "Foundation/UserDefaults.h"
#include "Sharing/Keychain.h"
#include "support/TestSupport.h"
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

struct Answer {
    bool answered = false;
    std::optional<QString> value;
    QString error;
};

Answer readKey(const QString& key, bool moving = false)
{
    auto got = std::make_shared<Answer>();
    auto handler = [got](std::optional<QString> v, QString e) { *got = { true, v, e }; };
    if (moving)
        Keychain::readLoginValue(key, nullptr, handler);
    else
        Keychain::readPassword(key, nullptr, handler);
    TestSupport::spinUntil([&] { return got->answered; }, 15000);
    return *got;
}

bool done(const std::function<void(Keychain::DoneHandler)>& start)
{
    auto ok = std::make_shared<std::optional<bool>>();
    start([ok](bool b, QString) { *ok = b; });
    TestSupport::spinUntil([&] { return ok->has_value(); }, 15000);
    return ok->value_or(false);
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { Keychain::setServiceName(QStringLiteral("lumivane-keychain-test")); }
    void TearDown() override
    {
        for (const QString& k : {kKey, kMovedKey}) {
            done([&](Keychain::DoneHandler h) { Keychain::deletePassword(k, nullptr, h); });
            UserDefaults::standard().removeObjectForKey(k);
        }
        Keychain::setServiceName({});
    }
    const QString kKey = QStringLiteral("test.password");
    const QString kMovedKey = QStringLiteral("test.movedPassword");
};

} // namespace

TEST_F(KeychainTest, StoresReadsAndDeletesASecret)
{
    const Answer missing = readKey(kKey);
    ASSERT_TRUE(missing.answered);
    EXPECT_FALSE(missing.value.has_value());
    EXPECT_TRUE(missing.error.isEmpty()) << missing.error.toStdString();

    ASSERT_TRUE(done([&](Keychain::DoneHandler h) { Keychain::writePassword(kKey, "s3cret: ü", nullptr, h); }));
    EXPECT_EQ(readKey(kKey).value, std::optional<QString>(QStringLiteral("s3cret: ü")));

    EXPECT_TRUE(done([&](Keychain::DoneHandler h) { Keychain::deletePassword(kKey, nullptr, h); }));
    const Answer gone = readKey(kKey);
    EXPECT_FALSE(gone.value.has_value());
    EXPECT_TRUE(gone.error.isEmpty());
    // Deleting what is not there succeeds.
    EXPECT_TRUE(done([&](Keychain::DoneHandler h) { Keychain::deletePassword(kKey, nullptr, h); }));
}

TEST_F(KeychainTest, AValueInTheSettingsMovesIntoTheKeychainOnFirstRead)
{
    UserDefaults::standard().setObject(QStringLiteral("from-settings"), kMovedKey);
    EXPECT_EQ(readKey(kMovedKey, true).value, std::optional<QString>(QStringLiteral("from-settings")));
    EXPECT_FALSE(UserDefaults::standard().hasKey(kMovedKey));
    EXPECT_EQ(readKey(kMovedKey, true).value, std::optional<QString>(QStringLiteral("from-settings")));
}

TEST_F(KeychainTest, AnAnswerForAContextThatWentAwayIsDropped)
{
    auto context = std::make_unique<QObject>();
    bool called = false;
    Keychain::readPassword(kKey, context.get(), [&](std::optional<QString>, QString) { called = true; });
    context.reset();
    ASSERT_TRUE(readKey(kKey).answered);
    TestSupport::drainEvents();
    EXPECT_FALSE(called);
}
