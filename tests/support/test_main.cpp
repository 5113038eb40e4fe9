#include "support/TestSupport.h"
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestSupport::createApplication(argc, argv);
    QTemporaryDir settingsDir;
    UserDefaults::setFilePath(settingsDir.filePath("defaults.ini"));
    return RUN_ALL_TESTS();
}
