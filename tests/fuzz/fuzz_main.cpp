// One libFuzzer program per target: FUZZ_TARGET names the check (see FuzzTargets.h).
#include "fuzz/FuzzTargets.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string broke = FUZZ_TARGET(data, size);
    if (!broke.empty()) {
        std::fprintf(stderr, "fuzz check failed: %s\n", broke.c_str());
        std::abort();
    }
    return 0;
}
