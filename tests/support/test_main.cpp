#include "support/TestSupport.h"
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Artwork comes from the build's copy of the bundle unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES")) qputenv("LUMIVANE_RESOURCES", LUMIVANE_RESOURCES_DIR);
    QStandardPaths::setTestModeEnabled(true);
    TestSupport::createApplication(argc, argv);
    QTemporaryDir settingsDir;
    TestSupport::mainDefaultsPath() = settingsDir.filePath("defaults.ini");
    UserDefaults::setFilePath(TestSupport::mainDefaultsPath());
    const int result = RUN_ALL_TESTS();
    // Written out now, while the folder is still there, and not again at exit.
    UserDefaults::setFilePath(TestSupport::mainDefaultsPath());
    return result;
}
