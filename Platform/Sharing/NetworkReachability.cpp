#include "Sharing/NetworkReachability.h"
#include <QNetworkInformation>
#include <QNetworkInterface>

std::optional<bool> NetworkReachability::isReachable()
{
    static const bool backend = QNetworkInformation::loadDefaultBackend();
    if (backend && QNetworkInformation::instance()) {
        switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Online:
        case QNetworkInformation::Reachability::Site:
            return true;
        case QNetworkInformation::Reachability::Disconnected:
            return false;
        default:
            break;
        }
    }
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) && !(f & QNetworkInterface::IsLoopBack) &&
            !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}
