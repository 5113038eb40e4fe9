#include "Sharing/MailComposer.h"
#include "Sharing/QDMailViewController.h"
#include "SharingFixture.h"
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

namespace {
struct MailHost : QDMailViewControllerDelegate, QDMailViewControllerDataSource {
    ImagePtr picture = solidPicture(40, 30);
    bool released = false;
    void qdMailViewControllerWantsRelease(QDMailViewController*) override { released = true; }
    ImagePtr imageForMailUpload() override { return picture; }
};

// A stand-in for xdg-email: records its arguments and a copy of the attachment as it finds it.
struct MailPanelTest : SharingFixture {
    QString script, log;
    void SetUp() override
    {
        SharingFixture::SetUp();
        script = dir.filePath("fake-xdg-email");
        log = dir.filePath("calls");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> \"$LOGDIR/call-$$\"; done\n"
                "eval last=\\${$#}\ncp \"$last\" \"$LOGDIR/attachment-$$\"\nexit ${FAKE_EXIT:-0}\n");
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(log);
        qputenv("LOGDIR", log.toUtf8());
        MailComposer::setProgram(script);
        MailComposer::setKeepMilliseconds(300);
        setting(SharingSettings::kProductWebAddress, "https://lumivane.example/");
    }
    void TearDown() override
    {
        MailComposer::setProgram({});
        MailComposer::setKeepMilliseconds(-1);
        qunsetenv("FAKE_EXIT");
        SharingFixture::TearDown();
    }
    // The arguments of the n-th call (in no particular order) and the copy its attachment.
    QStringList call(int n, QString* copy = nullptr)
    {
        const QStringList calls = QDir(log).entryList({"call-*"}, QDir::Files, QDir::Name);
        if (n >= calls.size()) return {};
        if (copy) *copy = log + "/attachment-" + calls[n].mid(5);
        QFile f(log + "/" + calls[n]);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList args = QString::fromUtf8(f.readAll()).split("\n--\n");
        args.removeLast();
        return args;
    }
};
}

TEST_F(MailPanelTest, EachClickMakesAMessageWithItsOwnPrivateCopy)
{
    // Kept long enough that the checks below find the attachments whatever the machine's load.
    MailComposer::setKeepMilliseconds(10 * 60 * 1000);
    MailHost host;
    QDMailViewController panel;
    panel.setDelegate(&host);
    panel.setDataSource(&host);
    panel.view();
    EXPECT_FALSE(panel.canUpload());
    int composed = 0;
    QObject::connect(&panel, &QDMailViewController::messageComposed, [&](bool ok) { composed += ok ? 1 : 100; });
    panel.sendMailButton()->click();
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return composed == 2; }, 30000));

    QString copy;
    const QStringList first = call(0, &copy), second = call(1);
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(first.mid(0, 5), QStringList({"--utf8", "--subject", "Lumivane picture", "--body",
                                            "Hey there,\nJust made this in Lumivane for Mac. It\u2019s fantastic!\nhttps://lumivane.example/\n"}));
    EXPECT_EQ(first[5], "--attach");
    ASSERT_EQ(second.size(), 7);
    EXPECT_NE(first[6], second[6]) << "two messages never share an attachment";
    EXPECT_EQ(QFileInfo(first[6]).fileName(), "image.jpg");
    EXPECT_EQ(QFileInfo(first[6]).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The mail program found the picture in place, and it stays after the hand-over for the
    // mail program to read.
    EXPECT_EQ(QImage(copy).size(), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(first[6]));
    EXPECT_TRUE(QFile::exists(second[6]));
    EXPECT_GE(MailComposer::keptAttachmentCount(), 2);
    EXPECT_TRUE(document.alerts.isEmpty());

    panel.quitController();
    EXPECT_TRUE(host.released);
}

TEST_F(MailPanelTest, AnAttachmentIsRemovedOnceTheMailProgramHasHadItsTime)
{
    MailComposer::setKeepMilliseconds(0);
    MailHost host;
    QDMailViewController panel;
    panel.setDataSource(&host);
    bool composed = false;
    QObject::connect(&panel, &QDMailViewController::messageComposed, [&](bool ok) { composed = ok; });
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return composed; }, 30000));
    const QStringList args = call(0);
    ASSERT_EQ(args.size(), 7);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !QFile::exists(args[6]); }, 30000));
}

TEST_F(MailPanelTest, NoMailProgramSaysSoAndKeepsNothing)
{
    MailHost host;
    QDMailViewController panel;
    panel.setDataSource(&host);
    qputenv("FAKE_EXIT", "3");
    bool failed = false;
    QObject::connect(&panel, &QDMailViewController::messageComposed, [&](bool ok) { failed = !ok; });
    panel.performOperation();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts, QStringList{"Mail application not found"});
    EXPECT_TRUE(failed);
    const QStringList args = call(0);
    ASSERT_EQ(args.size(), 7);
    // Gone with the finished mail program's process.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !QFile::exists(args[6]); }, 3000));

    MailComposer::setProgram(dir.filePath("no-such-program"));
    panel.performOperation();
    ASSERT_TRUE(waitForAlert(2));
}

// In the editor's own full screen the mail program's window could not be seen: the editor leaves
// full screen and closes the sharing dialog, whether or not a mail program was found. The
// product's web address is the one the About window shows, and without one the line is left out.
TEST_F(MailPanelTest, InFullScreenTheEditorLeavesItAndTheSharingDialogCloses)
{
    struct FullScreenEditor : RecordingDocument {
        bool full = true;
        int closes = 0;
        bool isFullScreen() const override { return full; }
        void setFullScreenMode(bool on) override { full = on; }
        void closeSharingWindow() override { ++closes; }
    } editor;
    ServiceUtils::setCurrentDocumentProvider([&]() -> ServiceUtilsDocument* { return &editor; });
    UserDefaults::standard().removeObjectForKey(SharingSettings::kProductWebAddress);
    MailHost host;
    QDMailViewController panel;
    panel.setDataSource(&host);
    panel.view()->show();
    for (const char* exitCode : {"0", "3"}) {
        SCOPED_TRACE(exitCode);
        qputenv("FAKE_EXIT", exitCode);
        editor.full = true;
        editor.closes = 0;
        QTest::mouseClick(panel.sendMailButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::spinUntil([&] { return editor.closes == 1; }, 30000));
        EXPECT_FALSE(editor.full);
    }
    const QStringList args = call(0);
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args[4], "Hey there,\nJust made this in Lumivane for Mac. It\u2019s fantastic!\n");

    // Out of full screen the dialog stays.
    editor.closes = 0;
    qputenv("FAKE_EXIT", "0");
    bool composed = false;
    QObject::connect(&panel, &QDMailViewController::messageComposed, [&](bool) { composed = true; });
    QTest::mouseClick(panel.sendMailButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return composed; }, 30000));
    TestSupport::drainEvents();
    EXPECT_EQ(editor.closes, 0);
}
