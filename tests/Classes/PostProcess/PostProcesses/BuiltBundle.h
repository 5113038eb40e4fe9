#pragma once
// Points the bundle at the folder the build fills (artwork included) unless the environment
// already names one, so the effect tests read the real pictures however they are started.
#include <QByteArray>
#include <QtGlobal>

inline void useBuiltBundle()
{
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES")) qputenv("LUMIVANE_RESOURCES", QByteArray(LUMIVANE_RESOURCES_DIR));
}
