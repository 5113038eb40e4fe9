/*
 * Checks the static helpers of ServiceUtils, from version comparison and text validation to
 * alerts, network state, text tables and folders. Several of them learn about their surroundings
 * through replaceable queries and overrides held in static state. A test installs one, often a
 * lambda that reads a local variable, changes that variable to play through the cases, and puts an
 * empty one back at the end so that neither a dangling reference nor a changed setting reaches the
 * next test.
 */
#include "Additional/ServiceUtils.h"
#include "Foundation/ScreenInfo.h"
#include "Foundation/UserDefaults.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ServiceUtils, VersionComparisonOnCommonComponents)
{
    // want is 1 when the asked version is newer than the system, -1 when it is older and 0 when
    // the components both have are equal. They compare as numbers: 10.10 is newer than 10.8,
    // though as text it would sort before it. 10.8.2 equals 10.8 because the third component has
    // no partner, and an empty version shares none at all.
    struct Case {
        const char* system;
        const char* version;
        int want;
    } cases[] = {
        {"10.6.8", "10.7.0", 1}, {"10.7.0", "10.7.0", 0}, {"10.8.2", "10.7.0", -1},
        {"10.10.1", "10.8", -1}, {"10.8.2", "10.8", 0},    {"10.6.8", "10.8", 1},
        {"10.8.2", "", 0},
    };
    for (const Case& c : cases) {
        ServiceUtils::setSystemVersion(c.system);
        EXPECT_EQ(ServiceUtils::currentVersionCompare(c.version), c.want) << c.version << " on " << c.system;
    }
    // An empty version drops the override and brings back the default answer.
    ServiceUtils::setSystemVersion({});
    // The default answer takes the branches of the newest system.
    EXPECT_NE(ServiceUtils::currentVersionCompare("10.7.0"), 1);
    EXPECT_NE(ServiceUtils::currentVersionCompare("10.8"), 1);
    EXPECT_EQ(ServiceUtils::systemVersion().split('.').size(), 3);
}

TEST(ServiceUtils, TextFieldValidation)
{
    // Types 0 and 1 refuse text that starts with a space or a newline but allow what the samples
    // hold further on, such as an inner space or "@". The samples for type 2 pass with letters and
    // digits and fail with a space or a hyphen. Empty text is valid.
    struct Case {
        const char* text;
        int type;
        bool want;
    } cases[] = {
        {" name", 0, false}, {" name", 1, false}, {" code", 2, false}, {"\nname", 0, false},
        {"My preset", 0, true}, {"user@host", 1, true}, {"ab-12", 2, false}, {"Ab12xY", 2, true},
        {"", 0, true}, {"", 2, true}, {"ab 12", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceUtils::isTextFieldStringValid(c.text, c.type), c.want) << '"' << c.text << "\" type " << c.type;
    // The form without a type takes an inner space but no leading one, and refuses both the hyphen
    // and the accented letter.
    EXPECT_TRUE(ServiceUtils::isTextFieldStringValid("Preset 12"));
    EXPECT_FALSE(ServiceUtils::isTextFieldStringValid(" Preset"));
    EXPECT_FALSE(ServiceUtils::isTextFieldStringValid("Preset-1"));
    EXPECT_FALSE(ServiceUtils::isTextFieldStringValid(QString::fromUtf8("Pr\u00e9set")));
}

TEST(ServiceUtils, RetinaFollowsTheScreenScale)
{
    ScreenInfo::setBackingScaleFactor(1);
    EXPECT_FALSE(ServiceUtils::isRetina());
    EXPECT_EQ(ServiceUtils::backingScaleFactor(), 1.0);
    ScreenInfo::setBackingScaleFactor(2);
    EXPECT_TRUE(ServiceUtils::isRetina());
    EXPECT_EQ(ServiceUtils::backingScaleFactor(), 2.0);
    ScreenInfo::setBackingScaleFactor(1);
}

namespace {
class FakeDocument : public ServiceUtilsDocument {
public:
    QVariantMap strings;
    QStringList alerts;
    QVariantMap lvStrings() const override { return strings; }
    void showAlertSheet(const QString& message, const QString& info, const QString& button) override
    {
        // Joins the three parts with bars, so an empty part shows as two bars in a row.
        alerts << message + "|" + info + "|" + button;
    }
};
}

TEST(ServiceUtils, StringsAndAlertsGoThroughTheCurrentDocument)
{
    FakeDocument doc;
    doc.strings = {{"kStringSaveDialogText", "Save?"}};
    ServiceUtilsDocument* current = nullptr;
    // The lambda reads current by reference, so assigning the pointer later switches the document
    // without installing a new provider.
    ServiceUtils::setCurrentDocumentProvider([&] { return current; });

    EXPECT_TRUE(ServiceUtils::sharedStrings().isEmpty());
    ServiceUtils::displayDropdownAlertViewWithMessage("lost"); // no document: nothing
    current = &doc;
    EXPECT_EQ(ServiceUtils::sharedStrings().value("kStringSaveDialogText").toString(), "Save?");
    ServiceUtils::displayDropdownAlertViewWithMessage("No network");
    // With just a message given, the info text is empty and the button reads OK.
    EXPECT_EQ(doc.alerts, QStringList{"No network||OK"});
    ServiceUtils::setCurrentDocumentProvider({});
    EXPECT_TRUE(ServiceUtils::sharedStrings().isEmpty());
}

TEST(ServiceUtils, SmallerSharingsWithoutATallMainWindow)
{
    EXPECT_TRUE(ServiceUtils::needsToShowSmallerSharings());
    std::optional<double> height;
    ServiceUtils::setMainWindowHeightQuery([&] { return height; });
    // A query that has no height to give counts the same as no query at all.
    EXPECT_TRUE(ServiceUtils::needsToShowSmallerSharings());
    // Just under the limit of 768, which shows that the height is not rounded before it is
    // compared.
    height = 767.5;
    EXPECT_TRUE(ServiceUtils::needsToShowSmallerSharings());
    height = 768;
    EXPECT_FALSE(ServiceUtils::needsToShowSmallerSharings());
    ServiceUtils::setMainWindowHeightQuery({});
}

TEST(ServiceUtils, NetworkAnswerFromSettingThenQuery)
{
    UserDefaults& d = UserDefaults::standard();
    // A stored setting would win over the query, so it is cleared first.
    d.removeObjectForKey(kForceNetworkReachableKey);
    EXPECT_FALSE(ServiceUtils::connectedToNetwork()); // nothing can tell
    std::optional<bool> answer = true;
    ServiceUtils::setNetworkReachabilityQuery([&] { return answer; });
    EXPECT_TRUE(ServiceUtils::connectedToNetwork());
    // The query is still installed but cannot tell, and that counts as not connected.
    answer.reset();
    EXPECT_FALSE(ServiceUtils::connectedToNetwork());
    d.setObject(true, kForceNetworkReachableKey);
    EXPECT_TRUE(ServiceUtils::connectedToNetwork());
    answer = true;
    // A stored false also beats a query that answers true, so it matters whether the setting
    // exists and not just whether it is true.
    d.setObject(false, kForceNetworkReachableKey);
    EXPECT_FALSE(ServiceUtils::connectedToNetwork());
    d.removeObjectForKey(kForceNetworkReachableKey);
    ServiceUtils::setNetworkReachabilityQuery({});
}

TEST(ServiceUtils, BundledTextTableReads)
{
    QVariantMap t = ServiceUtils::loadStringsTable();
    ASSERT_FALSE(t.isEmpty());
    for (auto it = t.begin(); it != t.end(); ++it) {
        EXPECT_TRUE(it.key().startsWith("kString") || it.key() == "kCropBigSizeInfoStringVek") << qPrintable(it.key());
        EXPECT_EQ(it.value().typeId(), QMetaType::QString) << qPrintable(it.key());
    }
    // %1 is the placeholder that QString::arg fills in; a text without it would lose the inserted
    // value.
    EXPECT_TRUE(t.value("kStringWaitingResizeAutomaticallyImageVek").toString().contains("%1"));
    EXPECT_FALSE(t.value("kStringNoFilterSelected").toString().isEmpty());
    EXPECT_TRUE(ServiceUtils::loadStringsTable("NoSuchTable").isEmpty());
}

TEST(ServiceUtils, FoldersAreMadeInTheUserDataFolder)
{
    QString lib = ServiceUtils::appLibraryDir();
    ASSERT_FALSE(lib.isEmpty());
    EXPECT_TRUE(QDir(lib).exists());
    QTemporaryDir tmp;
    QString src = tmp.filePath("grain.png");
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closed before copying, so that the written byte is in the file and not still in a buffer.
    f.close();
    EXPECT_TRUE(ServiceUtils::copyImageToOverlaysDir(src));
    EXPECT_TRUE(QFile::exists(lib + "/Overlays/grain.png"));
    // Unlike the source in the temporary folder, this copy lies in the real data folder and would
    // stay there after the test.
    QFile::remove(lib + "/Overlays/grain.png");
}
