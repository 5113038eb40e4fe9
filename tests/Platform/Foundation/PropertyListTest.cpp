/*
 * Checks the property list reader and writer through round trips: values go out as bytes or as a
 * file, come back, and are compared with what went in. Malformed text must give an invalid value
 * together with a filled error string. The file cases save a good list first and make a later save
 * fail, and the earlier file has to survive that.
 */
#include "Foundation/PropertyList.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/FileSizeLimit.h"
#include <gtest/gtest.h>

TEST(PropertyList, RoundTripsEveryKind)
{
    QVariantMap inner{{"EffectName", "Sepia"}, {"Param1NumberValue", 0.25}, {"Count", qlonglong(7)}};
    QVariantMap root{{"list", QVariantList{inner, true, false, QByteArray("\x01\x02", 2)}},
                     {"name", QString("Preset <1> & \"x\"")}};
    QString err;
    QVariant back = PropertyList::read(PropertyList::write(root), &err);
    ASSERT_TRUE(back.isValid()) << err.toStdString();
    QVariantMap m = back.toMap();
    EXPECT_EQ(m["name"].toString(), "Preset <1> & \"x\"");
    QVariantList list = m["list"].toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toMap()["EffectName"].toString(), "Sepia");
    EXPECT_DOUBLE_EQ(list[0].toMap()["Param1NumberValue"].toDouble(), 0.25);
    // toLongLong would also convert a double or a string, so the stored type itself is compared to
    // show that an integer stays an integer.
    EXPECT_EQ(list[0].toMap()["Count"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[1].toBool(), true);
    EXPECT_EQ(list[2].toBool(), false);
    EXPECT_EQ(list[3].toByteArray(), QByteArray("\x01\x02", 2));
}

TEST(PropertyList, DatesKeepWholeSecondsSoWhatIsReadOnceReadsTheSameAfterAWrite)
{
    // The second date must lose its .750. In the third, ISO 8601 lets a comma after the minutes
    // start a decimal fraction of a minute, so ,09 means 5.4 s and again leaves a part below a
    // second to drop.
    for (const char* date : {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09.750Z", "2024-05-06T07:08,09Z"}) {
        const QByteArray text = QByteArray("<plist version=\"1.0\"><date>") + date + "</date></plist>";
        QString err;
        const QVariant first = PropertyList::read(text, &err);
        ASSERT_TRUE(first.isValid()) << date << err.toStdString();
        const QVariant again = PropertyList::read(PropertyList::write(first), &err);
        EXPECT_EQ(again.toDateTime(), first.toDateTime()) << date;
        EXPECT_EQ(first.toDateTime().time().msec(), 0) << date;
    }
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList)
{
    const char* bad[] = {"", "not xml", "<plist><dict><key>a</key></dict></plist>", "<html/>",
                         "<plist><dict><key>a</key><integer>x</integer></dict></plist>",
                         "<plist><array><string>a</string>"};
    for (const char* text : bad) {
        QString err;
        EXPECT_FALSE(PropertyList::read(QByteArray(text), &err).isValid()) << text;
        EXPECT_FALSE(err.isEmpty()) << text;
    }
}

TEST(PropertyList, AtomicWriteLeavesTheOldFileWhenItCannotWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("presets");
    ASSERT_TRUE(PropertyList::writeFileAtomically(path, QVariantList{1, 2}));
    EXPECT_EQ(PropertyList::readFile(path).toList().size(), 2);
    QString err;
    EXPECT_FALSE(PropertyList::writeFileAtomically(dir.filePath("missing/sub/file"), QVariantList{}, &err));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

TEST(PropertyList, AWriteThatRunsOutOfRoomFailsWithItsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("presets");
    ASSERT_TRUE(PropertyList::writeFileAtomically(path, QVariantList{1, 2}));
    QVariantList many;
    for (int i = 0; i < 200; ++i) many << QStringLiteral("step %1").arg(i);
    QString err;
    {
        // The inner block ends the limit before the old file is read back. The 200 strings have at
        // least six characters each, so they cannot fit into 64 bytes.
        FileSizeLimit full(64);
        EXPECT_FALSE(PropertyList::writeFileAtomically(path, many, &err));
    }
    // This is the system's text for EFBIG, the error of a write past the file size limit.
    EXPECT_EQ(err, "File too large");
    EXPECT_EQ(PropertyList::readFile(path).toList().size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
