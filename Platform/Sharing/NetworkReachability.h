#pragma once
// Whether the network can be reached: the system's network information when it knows, else
// whether any interface other than loopback is up with an address.
#include <optional>

namespace NetworkReachability {
std::optional<bool> isReachable();
}
