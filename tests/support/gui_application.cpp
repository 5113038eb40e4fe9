/*
 * Creates one QApplication, which widgets need, and never deletes it.
 */
#include "support/TestSupport.h"
#include <QApplication>

void TestSupport::createApplication(int& argc, char** argv)
{
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
