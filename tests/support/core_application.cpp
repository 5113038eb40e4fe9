/*
 * Creates one QCoreApplication on the first call and never deletes it.
 */
#include "support/TestSupport.h"

void TestSupport::createApplication(int& argc, char** argv)
{
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}
