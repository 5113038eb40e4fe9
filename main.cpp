#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::puts("Lumivane: the editor window is not built yet; there is nothing to open.");
    return 0;
}
