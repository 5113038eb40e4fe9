/*
 * Judges by interface flags and addresses alone and sends nothing, so true does not promise that a
 * server answers; an empty list counts as unknown, not offline.
 */
#include "Sharing/NetworkReachability.h"
#include <QNetworkInterface>

std::optional<bool> NetworkReachability::isReachable()
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    if (all.isEmpty()) return std::nullopt;
    for (const QNetworkInterface& i : all) {
        const auto f = i.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}
