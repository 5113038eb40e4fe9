#pragma once
// Whether the machine is on a network at all: some interface other than the loopback one is up,
// running and has an address. Nothing when the interfaces cannot be listed.
#include <optional>

namespace NetworkReachability {
std::optional<bool> isReachable();
}
