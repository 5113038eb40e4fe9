// Desktop entries: the Exec quoting rules, what an entry's command line becomes for one file,
// which applications the desktop offers for a type and a role, and starting one.
#include "Sharing/DesktopApps.h"
#include "support/FakeDesktop.h"
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
DesktopApp appWithExec(const QString& exec)
{
    DesktopApp app;
    app.id = "t.desktop";
    app.filePath = "/apps/t.desktop";
    app.name = "Tester";
    app.icon = "tester";
    app.exec = exec;
    return app;
}

QStringList ids(const std::vector<DesktopApp>& apps)
{
    QStringList out;
    for (const DesktopApp& a : apps) out << a.id;
    return out;
}
}

TEST(DesktopApps, ExecSplitsByTheQuotingRules)
{
    struct Case {
        const char* exec;
        QStringList args;
    };
    const Case ok[] = {
        {"gimp %U", {"gimp", "%U"}},
        {"  krita   --nosplash\t%f ", {"krita", "--nosplash", "%f"}},
        {R"("/opt/My Apps/bin/edit" --file=%f)", {"/opt/My Apps/bin/edit", "--file=%f"}},
        {R"(app "a \"b\" \$HOME \` \\ ;|&" x)", {"app", R"(a "b" $HOME ` \ ;|&)", "x"}},
        {R"(app "" 100%%)", {"app", "", "100%%"}},
        // A shell started as the program receives the path as its own argument, never in its script.
        {R"(sh -c "exec viewer \"\$1\"" sh %f)", {"sh", "-c", R"(exec viewer "$1")", "sh", "%f"}},
    };
    for (const Case& c : ok) {
        QString error;
        const auto args = DesktopApps::splitExec(c.exec, &error);
        ASSERT_TRUE(args.has_value()) << c.exec << ": " << qPrintable(error);
        EXPECT_EQ(*args, c.args) << c.exec;
    }
    const char* malformed[] = {
        "gimp %f; rm -rf ~",          // a command separator outside quotes
        "viewer $(touch /tmp/x) %f",  // command substitution
        "viewer `id` %f",
        "viewer %f | tee log",
        "viewer %f > /tmp/out",
        "viewer 'single quoted' %f",
        R"(sh -c "open %f")",         // the path would become part of a shell script
        R"(viewer "unterminated %f)",
        R"(viewer "a \n b")",         // only \" \` \$ \\ may be escaped inside quotes
        R"(viewer "$HOME")",
        R"(viewer back\slash)",
        "",
        "   ",
    };
    for (const char* exec : malformed) {
        QString error;
        EXPECT_FALSE(DesktopApps::splitExec(exec, &error).has_value()) << exec;
        EXPECT_FALSE(error.isEmpty()) << exec;
    }
}

TEST(DesktopApps, FieldCodesExpandWithThePathAsOneArgument)
{
    const QString sh = QStandardPaths::findExecutable("sh");
    ASSERT_FALSE(sh.isEmpty());
    // A path that a shell would split, glob and run parts of stays one argument.
    const QString path = "/tmp/My Pictures/a;b $(id) *.tiff";
    struct Case {
        QString exec;
        QStringList args;
    };
    const Case cases[] = {
        {"sh %f", {path}},
        {"sh %U --after", {path, "--after"}},
        {"sh --in=%u %i %c %k 50%% %d %D %n %N %v %m",
         {"--in=" + path, "--icon", "tester", "Tester", "/apps/t.desktop", "50%"}},
        {R"("sh" "--title=%%c")", {"--title=%c", path}},  // no file code: the path comes last
        {"sh", {path}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto command = DesktopApps::commandForOpeningFile(appWithExec(c.exec), path, &error);
        ASSERT_TRUE(command.has_value()) << qPrintable(c.exec) << ": " << qPrintable(error);
        EXPECT_EQ(command->program, sh) << qPrintable(c.exec);
        EXPECT_EQ(command->arguments, c.args) << qPrintable(c.exec);
    }
    for (const char* bad : {"sh %f %F", "sh %z %f", "sh 100%", "lumivane-no-such-program %f", "sh %f & sh"}) {
        QString error;
        EXPECT_FALSE(DesktopApps::commandForOpeningFile(appWithExec(bad), path, &error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(DesktopApps, FindsEntriesByFolderPrecedenceAndMimeAssociations)
{
    FakeDesktop desk;
    // The same ID in the user's folder hides the system's entry; a subfolder is part of the ID.
    desk.addEntry(desk.systemData(), "editor.desktop", "Name=System Editor\nExec=sh %f\nMimeType=image/tiff;\nCategories=Graphics;RasterGraphics;");
    desk.addEntry(desk.userData(), "editor.desktop", "Name=User Editor\nExec=sh %f\nMimeType=image/tiff;image/jpeg;\nCategories=Graphics;RasterGraphics;");
    desk.addEntry(desk.otherSystemData(), "vendor/paint.desktop", "Name=Paint\nName[xx]=Other\nExec=sh %F\nMimeType=image/tiff;\nCategories=Graphics;RasterGraphics;");
    desk.addEntry(desk.systemData(), "library.desktop", "Name=Library\nExec=sh %U\nMimeType=image/jpeg;image/tiff;\nCategories=Graphics;Photography;");
    desk.addEntry(desk.systemData(), "viewer.desktop", "Name=Viewer\nExec=sh %f\nMimeType=image/jpeg;image/tiff;\nCategories=Graphics;Viewer;");
    desk.addEntry(desk.systemData(), "gone.desktop", "Name=Gone\nExec=sh %f\nHidden=true\nMimeType=image/tiff;\nCategories=RasterGraphics;");
    desk.write(desk.systemData() + "/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nMimeType=image/tiff;\n");
    desk.write(desk.systemData() + "/applications/notes.txt", "[Desktop Entry]\nType=Application\nExec=sh\n");

    const std::vector<DesktopApp> all = DesktopApps::installedApplications();
    EXPECT_EQ(ids(all), QStringList({"editor.desktop", "library.desktop", "viewer.desktop", "vendor-paint.desktop"}));
    const auto editor = DesktopApps::applicationWithId("editor.desktop");
    ASSERT_TRUE(editor.has_value());
    EXPECT_EQ(editor->name, "User Editor");
    EXPECT_TRUE(DesktopApps::isInstalled(*editor));

    EXPECT_EQ(ids(DesktopApps::applicationsForMimeType("image/tiff")),
              QStringList({"editor.desktop", "library.desktop", "viewer.desktop", "vendor-paint.desktop"}));
    // mimeapps.list: the user's default first, an added association, a removed one; a removal in
    // a less important list does not undo a more important list's addition.
    desk.write(desk.path("config/mimeapps.list"),
               "[Default Applications]\nimage/tiff=vendor-paint.desktop;\n"
               "[Added Associations]\nimage/tiff=extra.desktop;\n"
               "[Removed Associations]\nimage/tiff=viewer.desktop;\n");
    desk.write(desk.systemData() + "/applications/mimeapps.list", "[Removed Associations]\nimage/tiff=extra.desktop;editor.desktop;\n");
    desk.addEntry(desk.systemData(), "extra.desktop", "Name=Extra\nExec=sh %f\nCategories=RasterGraphics;");
    EXPECT_EQ(ids(DesktopApps::applicationsForMimeType("image/tiff")),
              QStringList({"vendor-paint.desktop", "extra.desktop", "library.desktop"}));

    // Roles: editors open TIFF and are raster programs; libraries open JPEG and do photography.
    desk.write(desk.systemData() + "/applications/mimeapps.list", "");
    EXPECT_EQ(ids(DesktopApps::applicationsForRole(DesktopAppRole::ImageEditor)),
              QStringList({"extra.desktop", "vendor-paint.desktop", "editor.desktop"}));
    EXPECT_EQ(ids(DesktopApps::applicationsForRole(DesktopAppRole::PhotoLibrary)), QStringList({"library.desktop"}));
}

TEST(DesktopApps, InstalledFollowsTryExecAndTheProgram)
{
    auto app = appWithExec("sh %f");
    EXPECT_TRUE(DesktopApps::isInstalled(app));
    app.tryExec = "lumivane-no-such-program";
    EXPECT_FALSE(DesktopApps::isInstalled(app));
    EXPECT_FALSE(DesktopApps::isInstalled(appWithExec("/nonexistent/bin/editor %f")));
    // A malformed line stays listed so that choosing it can say what is wrong.
    EXPECT_TRUE(DesktopApps::isInstalled(appWithExec("sh %f; reboot")));
}

TEST(DesktopApps, StartsTheProgramWithTheFileAndRunsNothingElse)
{
    FakeDesktop desk;
    const QString program = desk.recorder("editor");
    const QString file = desk.path("a picture; $(touch injected).tiff");
    auto app = appWithExec('"' + program + "\" --open %f");
    QString error;
    ASSERT_TRUE(DesktopApps::openFile(app, file, &error)) << qPrintable(error);
    EXPECT_EQ(desk.recordedArgs("editor"), QStringList({"--open", file}));
    EXPECT_FALSE(QFileInfo::exists(desk.path("injected")));

    const QString marker = desk.path("ran");
    for (const QString& exec : {program + " %f; touch " + marker, "sh -c \"touch " + marker + " %f\""}) {
        error.clear();
        EXPECT_FALSE(DesktopApps::openFile(appWithExec(exec), file, &error)) << qPrintable(exec);
        EXPECT_TRUE(error.contains("malformed")) << qPrintable(error);
    }
    TestSupport::drainEvents();
    EXPECT_FALSE(QFileInfo::exists(marker));
}
