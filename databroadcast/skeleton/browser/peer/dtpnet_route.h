// The route request's parser, shared by INET_rinput and its fuzz target.
#pragma once

#include <cstdint>

#include "platform/netctl.h"

namespace dbhost {

constexpr uint32_t kRouteAdd = 1;
constexpr uint32_t kRouteDelete = 2;
constexpr uint32_t kRouteShow = 3;
constexpr uint32_t kRouteFlush = 4;
constexpr uint32_t kRouteOptionCache = 0x40;

// Resolves a name that is neither "default" nor a dotted address: 1 a network, 0 a host, -1 none.
using NameResolver = int (*)(const char* name, bool host_first, uint32_t* address);
// The host's resolver (host names and network names).
int HostResolve(const char* name, bool host_first, uint32_t* address);

// The words (ending with a null entry) as a route: 0 with the route, 1 after the usage text (or an
// unknown name), -1 for a bad value. Never reads past the null entry.
int ParseRoute(uint32_t action, uint32_t options, char* const* args, NameResolver resolver, plat::NetRoute* route);

}  // namespace dbhost
