// Publishing a preset to a real FTP server on 127.0.0.1 and loading it back by its code.
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "PostProcess/PostProcesses/PP_BurntColors.h"
#include "Presets/CustomPresetsManager.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/ServiceUtils.h"
#include "Sharing/Keychain.h"
#include "Sharing/PresetsSharing/PresetExchangeAccount.h"
#include "Sharing/PresetsSharing/PresetsLoadWindowController.h"
#include "Sharing/PresetsSharing/PresetShareFile.h"
#include "Sharing/PresetsSharing/PresetsShareViewController.h"
#include "Sharing/PresetsSharing/PresetsSharedLoader.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include "support/FtpServer.h"
#include "support/PresetExchangeSettings.h"
#include "support/TestSupport.h"
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Shares presets through the share view to an FTP server on this machine and loads them back
// through the loader, checking both the results and the messages shown on failure. The fixture
// owns the server, its folder and two effects, and replaces the process-wide effect lookup,
// application version and settings for each test. share() and load() turn the asynchronous
// transfers into plain calls by running the event loop until an answer comes or a time limit
// passes. Tests also read and write the server's folder directly, to prepare a situation or see
// what was stored. pointAt() must run before a transfer, as the server address and login come from
// the settings.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers that
    // need real content check isEmpty() first.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns from this helper only, which is why the helper is void; the calling test
    // records the failure but runs on. The file is flushed and closed when f goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A parameter that is not given leaves its key out instead of storing zero. step("Grayscale") is
// therefore a map with one key, which matters where whole maps are compared.
QVariantMap step(const QString& name, std::optional<double> p1 = {}, std::optional<double> p2 = {})
{
    QVariantMap s{ { CustomPresetEffectNameKey, name } };
    if (p1) s.insert(CustomPresetParam1NumberValueKey, *p1);
    if (p2) s.insert(CustomPresetParam2NumberValueKey, *p2);
    return s;
}

// Exactly what one load produced. After a failure preset stays null and message holds the text;
// after a success it is the other way round.
struct LoadOutcome {
    bool answered = false;
    bool answeredAtOnce = false; // before loadPresetWithCode returned: nothing went to the network
    CustomPresetPtr preset;
    QString message;
    qint64 milliseconds = 0;
};

// Counts answers apart from the outcome, because a second answer would overwrite fields of the
// first and otherwise go unnoticed.
class RecordingDelegate : public PresetsSharedLoaderDelegate {
public:
    LoadOutcome outcome;
    int answers = 0;
    void presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader*, const QString& m) override
    {
        ++answers;
        outcome.answered = true;
        outcome.message = m;
    }
    void presetsSharedLoaderRecievedPreset(PresetsSharedLoader*, const CustomPresetPtr& p) override
    {
        ++answers;
        outcome.answered = true;
        outcome.preset = p;
    }
};

class PresetExchangeTest : public ::testing::Test {
public: // the case tables below arrange through a reference to the fixture
    void SetUp() override
    {
        ASSERT_TRUE(serverDir.isValid());
        savedLookup = CustomPresetsManager::effectLookup();
        // The lookup hands out pointers to the fixture's own effects, so it must not stay
        // installed after the fixture is gone. A name it does not know gives null, which the
        // "unknown effect" case relies on with "Teleport".
        CustomPresetsManager::setEffectLookup([this](const QString& name) -> PostProcess* {
            if (name == burnt.get_name()) return &burnt;
            if (name == gray.get_name()) return &gray;
            return nullptr;
        });
        PresetExchangeSettings::begin(QStringLiteral("lumivane-preset-exchange-test"));
        savedVersion = QCoreApplication::applicationVersion();
        // The version decides which files count as newer: with 2.1 (20100) a file marked 2.1
        // loads, while one marked 2.2 (20200) is refused.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
        pointAt(server.url(), QStringLiteral("user"), QStringLiteral("secret"));
        // Both parameters are exact binary fractions (5/4 and 1/8), so they can be compared for
        // equality after being written out and read back. The second step has no parameters at
        // all.
        preset = std::make_shared<CustomPreset>(
            QVariantList{ step(QStringLiteral("Burnt Colors"), 1.25, 0.125), step(QStringLiteral("Grayscale")) },
            QStringLiteral("Warm grey"));
    }
    void TearDown() override
    {
        // Ends the use of the lambda that captured this fixture, before burnt and gray are
        // destroyed.
        CustomPresetsManager::setEffectLookup(savedLookup);
        QCoreApplication::setApplicationVersion(savedVersion);
        PresetExchangeSettings::end();
        // Tests install composers that capture their local variables by reference; those variables
        // are already gone here, so the composer must be dropped.
        PresetsShareViewController::setMailComposer({});
    }

    void pointAt(const QString& url, const QString& user, const QString& password)
    {
        PresetExchangeSettings::pointAt(url, user, password);
    }

    // Shares through the share view, as the browser shows it; answers the view once it is done.
    std::unique_ptr<PresetsShareViewController> share(const CustomPresetPtr& p)
    {
        auto view = std::make_unique<PresetsShareViewController>(p);
        bool finished = false;
        // Connected before loadView(), so that an upload which ends while the view is still
        // loading, such as one without a server address, is noticed too.
        QObject::connect(view.get(), &PresetsShareViewController::uploadFinished, [&] { finished = true; });
        view->loadView();
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal
        // form. The view comes back even after a failed upload, and callers then read its empty
        // code and status line.
        EXPECT_TRUE(TestSupport::spinUntil([&] { return finished; }, 20000));
        return view;
    }

    // Runs one load from typed text to answer, with a loader of its own that is destroyed on
    // return.
    LoadOutcome load(const QString& typed)
    {
        PresetsSharedLoader loader;
        RecordingDelegate delegate;
        loader.setDelegate(&delegate);
        QElapsedTimer t;
        t.start();
        loader.loadPresetWithCode(typed);
        // Read before the event loop runs again, so true here means the answer came from inside
        // loadPresetWithCode() itself.
        const bool atOnce = delegate.outcome.answered;
        TestSupport::spinUntil([&] { return delegate.outcome.answered; }, 30000);
        // Gives a second answer that is already queued the chance to arrive before the count is
        // checked below.
        TestSupport::drainEvents();
        LoadOutcome o = delegate.outcome;
        o.answeredAtOnce = atOnce;
        o.milliseconds = t.elapsed();
        EXPECT_LE(delegate.answers, 1);
        return o;
    }

    // The server's folder is an ordinary local folder, so a code maps straight to a path that
    // tests can read or fill without FTP.
    QString onServer(const QString& name) const { return QDir(serverDir.path()).filePath(name); }

    QTemporaryDir serverDir;
    // Must stay declared after serverDir: its initialiser uses that path, and the reverse order of
    // destruction ends the server before its folder is removed.
    FtpServer server{ serverDir.path(), FtpServer::tlsOptions() };
    PP_BurntColors burnt;
    PP_BlackAndWhite gray;
    CustomPreset::EffectLookup savedLookup;
    QString savedVersion;
    CustomPresetPtr preset;
};

} // namespace

TEST(PresetCodeTest, CodesVersionsAndNormalisation)
{
    // 0xCBF43926 is the published check value of the common CRC-32 for the digits 1 to 9, so this
    // pins the variant of the algorithm as well as the code.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(PresetShareFile::codeForBytes("123456789"), QStringLiteral("CBF43926"));
    EXPECT_EQ(PresetShareFile::codeForBytes(QByteArray()), QStringLiteral("0"));
    // A CRC below 0x10000000 prints without leading zeros.
    for (int i = 0;; ++i) {
        // Tries "0", "1", "2" and so on until a checksum has a zero top digit. About one value in
        // sixteen does, so the loop ends quickly. A checksum of 0x0ABCDEF1, for example, has to
        // print as the seven characters ABCDEF1.
        const QByteArray b = QByteArray::number(i);
        const uint32_t crc = Crc32(b.constData(), size_t(b.size()));
        if (crc >= 0x10000000u) continue;
        const QString code = PresetShareFile::codeForBytes(b);
        EXPECT_LT(code.size(), 8);
        EXPECT_EQ(code.toUInt(nullptr, 16), crc);
        EXPECT_NE(code.front(), u'0');
        break;
    }

    // Normalising makes letters upper case and strips punctuation and blanks from the ends but not
    // from the middle. "../etc" becomes "ETC", which is refused because T is no hexadecimal digit,
    // and "12-34" keeps its hyphen and is refused for it. A well-formed code has one to eight
    // hexadecimal digits, so nine digits fail.
    const struct {
        const char* typed;
        const char* normalised;
        bool wellFormed;
    } codes[] = {
        { " 1a2b3c4d.", "1A2B3C4D", true }, { "--", "", false }, { "cbf43926", "CBF43926", true },
        { "12-34", "12-34", false }, { "../etc", "ETC", false }, { "123456789", "123456789", false },
        { "0", "0", true }, { "GHIJ", "GHIJ", false }, { "ab cd", "AB CD", false },
    };
    for (const auto& c : codes) {
        const QString n = PresetShareFile::normalizedCode(QString::fromUtf8(c.typed));
        EXPECT_EQ(n, QString::fromUtf8(c.normalised)) << c.typed;
        EXPECT_EQ(PresetShareFile::isWellFormedCode(n), c.wellFormed) << c.typed;
    }

    // The number is major × 10000 + minor × 100 + patch: "2.1.3" gives 20000 + 100 + 3 = 20103.
    // Numbers compare correctly where text would not, as "1.10" (11000) is above "1.9" (10900). An
    // empty part counts as zero but keeps its place, a fourth part is ignored, and so is text
    // after the digits.
    const struct {
        const char* version;
        unsigned number;
    } versions[] = { { "2.1", 20100 }, { "2.1.3", 20103 }, { "2", 20000 }, { "1.10", 11000 }, { "2.0 beta", 20000 },
                     { "2..3", 20003 }, { "1.2.3.4", 10203 }, { "", 0 } };
    for (const auto& v : versions)
        EXPECT_EQ(PresetsSharedLoader::integerFromVersionString(QString::fromUtf8(v.version)), v.number) << v.version;
}

TEST_F(PresetExchangeTest, ASharedPresetLoadsByItsCodeInAFreshSettingsFolder)
{
    ASSERT_GT(server.port(), 0);
    QString mailed;
    // Stands in for the mail program: it keeps the body for the check below and answers true, as
    // if the mail had been accepted.
    PresetsShareViewController::setMailComposer([&](const QString&, const QString& body) {
        mailed = body;
        return true;
    });
    auto view = share(preset);
    const QString code = view->code();
    ASSERT_FALSE(code.isEmpty()) << view->statusLine()->text().toStdString();
    EXPECT_EQ(view->presetNameTextField()->text(), QStringLiteral("Warm grey"));
    EXPECT_EQ(view->presetCodeTextField()->text(), code);
    // The code is the CRC-32 of the stored bytes, which lie under the code itself.
    const QByteArray stored = readBytes(onServer(code));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(PresetShareFile::codeForBytes(stored), code);
    // The local copy made for the upload must be gone once the server has the file.
    EXPECT_FALSE(QFile::exists(view->presetFilePath()));
    EXPECT_FALSE(UserDefaults::standard().hasKey(kPresetExchangePasswordKey)) << "the password moved to the keychain";

    view->buttonClipboard()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    view->buttonEmail()->click();
    EXPECT_TRUE(mailed.endsWith(QStringLiteral("entering this code: ") + code)) << mailed.toStdString();
    EXPECT_TRUE(view->buttonTwitter()->isEnabled());
    EXPECT_TRUE(view->buttonFacebook()->isEnabled());

    // Another installation: settings of its own, the code typed in lower case with blanks.
    QTemporaryDir fresh;
    // Declared after fresh, so it is destroyed first and the settings file is no longer in use
    // when its folder is deleted.
    TestSupport::ScopedDefaults freshDefaults;
    freshDefaults.use(fresh.filePath(QStringLiteral("defaults.ini")));
    // The new settings file starts without a server address or login, so they have to be entered
    // again.
    pointAt(server.url(), QStringLiteral("user"), QStringLiteral("secret"));
    const LoadOutcome got = load(QStringLiteral("  ") + code.toLower() + QStringLiteral(" "));
    ASSERT_TRUE(got.preset) << got.message.toStdString();
    EXPECT_EQ(got.preset->name(), preset->name());
    // This equality needs 1.25 and 0.125 to lie within the effect's slider ranges, since a load
    // clamps values outside them.
    EXPECT_EQ(got.preset->ppStackArray(), preset->ppStackArray());

    // Sharing the same preset again gives the same code and leaves the stored file alone.
    auto again = share(preset);
    EXPECT_EQ(again->code(), code);
    EXPECT_EQ(readBytes(onServer(code)), stored);
}

TEST_F(PresetExchangeTest, AnotherFileUnderTheCodeIsKeptAndReported)
{
    ASSERT_GT(server.port(), 0);
    // What the upload would store, and so its code.
    QTemporaryDir scratch;
    const QString local = scratch.filePath(QStringLiteral("p"));
    // Goes through the same two steps as a real upload. The test needs the same preset to give the
    // same bytes each time, or the code computed here would not match the one the view uploads
    // under.
    ASSERT_TRUE(PresetShareFile::writeDictionary(PresetShareFile::dictionaryForPreset(*preset), local));
    const QByteArray mine = readBytes(local);
    const QString code = PresetShareFile::codeForBytes(mine);

    // A different preset with the same CRC-32 already lies there.
    writeBytes(onServer(code), "someone else's preset");
    bool mailed = false;
    // The assignment is also the return value, so the composer both records the call and reports
    // success.
    PresetsShareViewController::setMailComposer([&](const QString&, const QString&) { return mailed = true; });
    auto view = share(preset);
    EXPECT_TRUE(view->code().isEmpty());
    EXPECT_TRUE(view->statusLine()->text().contains(kQDCURLCodeTakenError)) << view->statusLine()->text().toStdString();
    EXPECT_EQ(readBytes(onServer(code)), QByteArray("someone else's preset"));
    // Nothing is passed on without a real code.
    for (LVDialogButton* b : {view->buttonClipboard(), view->buttonEmail(), view->buttonTwitter(), view->buttonFacebook()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Calling the handlers directly goes round the disabled buttons and shows that the handlers
    // themselves refuse to act without a code.
    view->buttonTwitterClick();
    EXPECT_EQ(view->lvDialog(), nullptr);
    view->_emailPreset();
    EXPECT_FALSE(mailed);
    EXPECT_TRUE(view->presetCodeTextField()->text().isEmpty());

    // The start of the same file is an upload that was cut: it is completed.
    writeBytes(onServer(code), mine.left(mine.size() / 2));
    auto retry = share(preset);
    EXPECT_EQ(retry->code(), code);
    EXPECT_EQ(readBytes(onServer(code)), mine);
}

TEST_F(PresetExchangeTest, AFailedUploadShowsWhyAndKeepsNothing)
{
    // Each row changes the settings, shares the same preset and names a part of the status text
    // that must appear, compared without regard to case.
    const struct {
        const char* what;
        std::function<void(PresetExchangeTest&)> arrange;
        const char* expected;
    } cases[] = {
        { "server down", [](PresetExchangeTest& t) {
              t.pointAt(QStringLiteral("ftp://127.0.0.1:%1/").arg(FtpServer::closedPort()), "user", "secret"); },
          "CURL upload error" },
        { "wrong password", [](PresetExchangeTest& t) { t.pointAt(t.server.url(), "user", "wrong"); },
          "CURL upload error" },
        { "no server set up", [](PresetExchangeTest&) {
              UserDefaults::standard().removeObjectForKey(kPresetExchangeServerURLKey); },
          "No preset exchange server" },
        { "not an FTP address", [](PresetExchangeTest&) {
              // libcurl can handle file: addresses too, so such an address has to be turned down
              // by its scheme and not left to fail in the transfer.
              UserDefaults::standard().setObject(QStringLiteral("file:///etc/"), kPresetExchangeServerURLKey); },
          "not an FTP address" },
        { "no network", [](PresetExchangeTest&) {
              UserDefaults::standard().setObject(false, kForceNetworkReachableKey); },
          "no network connection" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        auto view = share(preset);
        EXPECT_TRUE(view->code().isEmpty());
        EXPECT_TRUE(view->statusLine()->text().contains(QString::fromUtf8(c.expected), Qt::CaseInsensitive))
            << view->statusLine()->text().toStdString();
        EXPECT_FALSE(view->buttonClipboard()->isEnabled());
        EXPECT_FALSE(QFile::exists(view->presetFilePath()));
        // The settings outlive a row, so the working server is put back before the next one
        // changes something else.
        pointAt(server.url(), QStringLiteral("user"), QStringLiteral("secret"));
    }
}

// Every bad input and every fault of a load by code ends in one message, within the timeouts,
// and leaves the user's preset list as it was.
TEST_F(PresetExchangeTest, BadInputAndFaultsOfALoadByCode)
{
    ASSERT_GT(server.port(), 0);
    QTemporaryDir userFolder;
    {
        // The inner scope ends the manager before its file is read, so the bytes taken as the
        // reference are what it left on disk.
        CustomPresetsManager presets(userFolder.path());
        presets.addPreset(std::make_shared<CustomPreset>(QVariantList{ step(QStringLiteral("Grayscale")) }, "Mine"));
    }
    const QString presetsFile = QDir(userFolder.path()).filePath(CustomPresetsArrayInfoFileName);
    const QByteArray presetsBefore = readBytes(presetsFile);
    ASSERT_FALSE(presetsBefore.isEmpty());

    auto fileOf = [](const QVariantMap& dict) { return PropertyList::write(dict); };
    // The defaults describe a file that would load, so each case that builds on it is refused for
    // the one thing it changes.
    auto dictionary = [](const QVariantList& steps, const QString& version = QStringLiteral("2.1")) {
        return QVariantMap{ { kPresetNameKey, QStringLiteral("From afar") }, { kPresetPPStackArrayKey, steps },
                            { kPresetBundleVersionKey, version }, { kPresetBundleNameKey, QStringLiteral("Lumivane") } };
    };
    QVariantList many;
    for (int i = 0; i < 101; ++i) many << step(QStringLiteral("Grayscale"));
    QByteArray nanFile = fileOf(dictionary({ step(QStringLiteral("Burnt Colors"), 1.0) }));
    // The bad number is patched into the finished text. If the writer ever printed 1.0
    // differently, nothing would be replaced and the case would send a valid file; the assertion
    // below catches that.
    nanFile.replace("<real>1</real>", "<real>nan</real>");
    ASSERT_TRUE(nanFile.contains("nan"));
    const QString damaged = PresetsSharedLoader::message(QStringLiteral("kStringDamagedPresetFile"));
    // Every string contains the empty string, so an empty expected text would make the message
    // checks pass for any answer.
    ASSERT_FALSE(damaged.isEmpty());

    FtpServer silent(QString(), { QStringLiteral("--silent") });
    QTemporaryDir cutDir;
    FtpServer cutting(cutDir.path(), FtpServer::tlsOptions() << QStringLiteral("--cut-after") << QStringLiteral("40"));
    // Stored in upper case because a typed code is normalised before it is requested; the case
    // itself types "c0de".
    writeBytes(QDir(cutDir.path()).filePath("C0DE"), fileOf(dictionary({ step(QStringLiteral("Grayscale")) })));

    struct Case {
        const char* what;
        // No value means no file on the server, while an empty QByteArray means a file of zero
        // bytes. "no such code" and "empty file" differ in just this and expect different
        // messages.
        std::optional<QByteArray> fileOnServer; // stored under the code "ABC123" first
        std::function<void(PresetExchangeTest&)> arrange;
        QString typed;
        QString expected; // a part of the message
        // Compared with answeredAtOnce in both directions: a malformed code must be refused
        // without a transfer, and the other faults must not be reported before one was tried.
        bool refusedBeforeTheNetwork = false;
    };
    // Longer than the limit by itself, so appending it to a valid file exceeds the limit whatever
    // that file's length.
    const QString tooLarge = QStringLiteral("x").repeated(int(kMaxSharedPresetFileBytes) + 10);
    const Case cases[] = {
        { "hyphen inside", {}, {}, "12-34", PresetsSharedLoader::message("kStringInvalidPresetCode"), true },
        { "path in the code", {}, {}, "../etc/passwd", PresetsSharedLoader::message("kStringInvalidPresetCode"), true },
        { "nine characters", {}, {}, "123456789", PresetsSharedLoader::message("kStringInvalidPresetCode"), true },
        { "not hexadecimal", {}, {}, "GHIJ", PresetsSharedLoader::message("kStringInvalidPresetCode"), true },
        { "empty", {}, {}, " -- ", PresetsSharedLoader::message("kStringInvalidPresetCode"), true },
        { "no network", {}, [](PresetExchangeTest&) {
              UserDefaults::standard().setObject(false, kForceNetworkReachableKey); },
          "ABC123", PresetsSharedLoader::message("kStringNoNetworkConnection"), true },
        { "no such code", {}, {}, "ABC123", PresetsSharedLoader::message("kStringNoPresetCodeInDatabase") },
        { "empty file", QByteArray(), {}, "ABC123", kQDCURLEmptyFileError },
        { "larger than 1 MB", fileOf(dictionary({ step(QStringLiteral("Grayscale")) })).append(tooLarge.toUtf8()), {},
          "ABC123", kQDCURLFileTooLargeError },
        { "not a property list", "hello, world", {}, "ABC123", damaged },
        { "newer version", fileOf(dictionary({ step(QStringLiteral("Grayscale")) }, "2.2")), {}, "ABC123",
          PresetsSharedLoader::message("kStringIncompatiblePresetText") },
        { "another product", fileOf([&] { auto d = dictionary({ step(QStringLiteral("Grayscale")) });
              // insert() replaces the value already stored under the key, so only the product name
              // differs from a loadable file.
              d.insert(kPresetBundleNameKey, QStringLiteral("Other")); return d; }()), {}, "ABC123",
          PresetsSharedLoader::message("kStringIncompatiblePresetText") },
        { "101 steps", fileOf(dictionary(many)), {}, "ABC123", damaged },
        { "unknown effect", fileOf(dictionary({ step(QStringLiteral("Grayscale")), step(QStringLiteral("Teleport")) })),
          {}, "ABC123", PresetsSharedLoader::message("kStringNoEffectWithName") },
        { "parameter not finite", nanFile, {}, "ABC123", damaged },
        { "server down", {}, [](PresetExchangeTest& t) {
              // From here on the expected texts are pieces of libcurl's own error messages, kept
              // short so that small changes in its wording do not matter.
              t.pointAt(QStringLiteral("ftp://127.0.0.1:%1/").arg(FtpServer::closedPort()), "user", "secret"); },
          "ABC123", "connect" },
        { "wrong password", {}, [](PresetExchangeTest& t) { t.pointAt(t.server.url(), "user", "wrong"); }, "ABC123",
          "Login denied" },
        { "cut midway", {}, [&](PresetExchangeTest& t) { t.pointAt(cutting.url(), "user", "secret"); }, "c0de",
          "partial file" },
        { "never answers", {}, [&](PresetExchangeTest& t) {
              t.pointAt(QStringLiteral("ftp://127.0.0.1:%1/").arg(silent.port()), "user", "secret"); },
          "ABC123", "Timeout" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier row stored, as "no such code" and the other rows without a file
        // need the name to be free.
        QFile::remove(onServer("ABC123"));
        if (c.fileOnServer) writeBytes(onServer("ABC123"), *c.fileOnServer);
        if (c.arrange) c.arrange(*this);
        const QString& expected = c.expected;

        const LoadOutcome got = load(c.typed);
        // Without an answer the fields below mean nothing, so the test stops here and the
        // remaining rows are not run.
        ASSERT_TRUE(got.answered);
        EXPECT_FALSE(got.preset);
        EXPECT_TRUE(got.message.contains(expected, Qt::CaseInsensitive))
            << "message: " << got.message.toStdString() << " expected: " << expected.toStdString();
        EXPECT_EQ(got.answeredAtOnce, c.refusedBeforeTheNetwork);
        // Half of the 30 seconds load() waits, so a slow answer fails here as slow and is not
        // mistaken for a missing one.
        EXPECT_LT(got.milliseconds, 15000);
        // A refused transfer leaves no half file behind.
        if (!c.refusedBeforeTheNetwork && !c.fileOnServer) EXPECT_FALSE(QFile::exists(PresetsSharedLoader::presetFilePath()));
        pointAt(server.url(), QStringLiteral("user"), QStringLiteral("secret"));
    }
    EXPECT_EQ(readBytes(presetsFile), presetsBefore);
}

// A server that refuses TLS never receives the password, on an upload or a download, unless the
// user has allowed plain FTP.
TEST_F(PresetExchangeTest, ThePasswordGoesOnlyOverTlsUnlessPlainFtpIsAllowed)
{
    QTemporaryDir plainDir;
    const QString log = plainDir.filePath(QStringLiteral("commands"));
    // Started without the TLS options, unlike the fixture's server, and told to log the commands
    // it receives.
    FtpServer plain(plainDir.path(), { QStringLiteral("--log"), log });
    ASSERT_GT(plain.port(), 0);
    pointAt(plain.url(), QStringLiteral("user"), QStringLiteral("secret"));
    // Reads the log afresh on each call. contains() on the list matches whole lines, so the checks
    // need the log to hold bare command names such as PASS without their arguments.
    auto commands = [&] { return QString::fromUtf8(readBytes(log)).split(u'\n', Qt::SkipEmptyParts); };

    auto refused = share(preset);
    EXPECT_TRUE(refused->code().isEmpty());
    EXPECT_TRUE(refused->statusLine()->text().contains(kQDCURLNoTLSError)) << refused->statusLine()->text().toStdString();
    // A file lies under the code, so a missing preset cannot be the reason the load fails.
    writeBytes(QDir(plainDir.path()).filePath(QStringLiteral("ABC123")), "x");
    const LoadOutcome notLoaded = load(QStringLiteral("ABC123"));
    EXPECT_FALSE(notLoaded.preset);
    EXPECT_EQ(notLoaded.message, kQDCURLNoTLSError);
    // AUTH in the log shows that the client reached this server and asked for TLS, which gives the
    // missing PASS below its meaning.
    EXPECT_TRUE(commands().contains(QStringLiteral("AUTH")));
    EXPECT_FALSE(commands().contains(QStringLiteral("PASS"))) << commands().join(' ').toStdString();

    // Switched on only after the PASS check above, because the log keeps growing and would show
    // the command from then on.
    UserDefaults::standard().setObject(true, kPresetExchangeAllowPlainFTPKey);
    auto allowed = share(preset);
    ASSERT_FALSE(allowed->code().isEmpty()) << allowed->statusLine()->text().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(plainDir.path()).filePath(allowed->code())));
    EXPECT_TRUE(commands().contains(QStringLiteral("PASS")));
}

TEST_F(PresetExchangeTest, OutOfRangeParametersAreClampedToTheEffect)
{
    const QVariantMap dict{ { kPresetNameKey, QStringLiteral("Loud") },
                            { kPresetPPStackArrayKey, QVariantList{ step(QStringLiteral("Burnt Colors"), 99.0, -5.0) } },
                            { kPresetBundleVersionKey, QStringLiteral("2.1") },
                            { kPresetBundleNameKey, QStringLiteral("Lumivane") } };
    QVariantMap withGrey = dict;
    // Besides the value for its one slider, this step carries a second parameter and a key no
    // effect uses; both must be gone after loading.
    QVariantMap grey = step(QStringLiteral("Grayscale"), 7.0, 1e300); // Grayscale has one slider
    grey.insert(QStringLiteral("Unknown"), 3);
    // Replaces the step list in the copy with the old list plus the grey step, so the loud step
    // stays at index 0 and the grey one is at index 1.
    withGrey.insert(kPresetPPStackArrayKey, withGrey.value(kPresetPPStackArrayKey).toList() << grey);
    writeBytes(onServer("ABC123"), PropertyList::write(withGrey));
    const LoadOutcome got = load(QStringLiteral("abc123"));
    ASSERT_TRUE(got.preset) << got.message.toStdString();
    const QVariantMap s = got.preset->ppStackArray().value(0).toMap();
    EXPECT_DOUBLE_EQ(s.value(CustomPresetParam1NumberValueKey).toDouble(), burnt.param_1()->max_value());
    EXPECT_DOUBLE_EQ(s.value(CustomPresetParam2NumberValueKey).toDouble(), burnt.param_2()->min_value());
    // Compares the whole map, so a leftover second parameter or "Unknown" key would fail as surely
    // as a wrong value.
    EXPECT_EQ(got.preset->ppStackArray().value(1).toMap(),
              (QVariantMap{ { CustomPresetEffectNameKey, QStringLiteral("Grayscale") },
                            { CustomPresetParam1NumberValueKey, gray.param_1()->max_value() } }));

    // What was accepted is still there after the next start.
    QTemporaryDir userFolder;
    // The temporary manager is destroyed at the end of this statement, so the next one has to get
    // the preset from the folder.
    CustomPresetsManager(userFolder.path()).addPreset(got.preset);
    CustomPresetsManager next(userFolder.path());
    ASSERT_EQ(next.presetsCount(), 1);
    EXPECT_EQ(next.presetWithIndex(0)->ppStackArray(), got.preset->ppStackArray());
}

TEST_F(PresetExchangeTest, ALoaderThatGoesAwayStopsItsDownload)
{
    FtpServer silent(QString(), { QStringLiteral("--silent") });
    pointAt(QStringLiteral("ftp://127.0.0.1:%1/").arg(silent.port()), "user", "secret");
    // Outlives the loader below, so that an answer arriving after the loader's end could still be
    // counted.
    RecordingDelegate delegate;
    {
        PresetsSharedLoader loader;
        loader.setDelegate(&delegate);
        loader.loadPresetWithCode(QStringLiteral("ABC123"));
        // The condition is never met, so this simply runs the event loop for half a second, time
        // for the transfer to get under way before the loader is destroyed.
        TestSupport::spinUntil([] { return false; }, 500);
    }
    TestSupport::spinUntil([] { return false; }, 3000);
    // Zero, not one: destroying the loader must not even report a failure.
    EXPECT_EQ(delegate.answers, 0);
}

TEST_F(PresetExchangeTest, TheOlderLoadingWindowHandsOverWhatItReceives)
{
    auto view = share(preset);
    ASSERT_FALSE(view->code().isEmpty());
    // Declared before the window, so it is still there as the delegate while the window is being
    // destroyed.
    struct Receiver : PresetsLoadWindowControllerDelegate {
        CustomPresetPtr got;
        bool released = false;
        void presetsLoadViewControllerRecievedPreset(PresetsLoadWindowController*, const CustomPresetPtr& p) override
        {
            got = p;
        }
        void qdWindowControllerWantsRelease(QWidget*, bool) override { released = true; }
    } receiver;
    PresetsLoadWindowController window;
    window.setDelegate(&receiver);
    window.presetCodeTextField()->setText(view->code());
    window.doneButton()->click();
    // Fatal on purpose, as the next line would otherwise follow a null preset.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return receiver.got != nullptr; }, 20000));
    EXPECT_EQ(receiver.got->name(), preset->name());
    window.show();
    window.close();
    EXPECT_TRUE(receiver.released);
}
