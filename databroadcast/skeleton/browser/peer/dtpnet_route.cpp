// The route request of the network parameters (INET_rinput): "default", a dotted address or a
// name, with an optional /prefix, then keywords (metric, netmask, gw, mss, window, irtt, reject,
// mod, dyn, reinstate, dev), checked and handed to plat::NetCtl.
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbhost_internal.h"
#include "dtpnet_route.h"
#include "platform/netctl.h"

namespace {

// A longer target is cut to this many characters when ParseRoute copies it.
constexpr size_t kTargetMax = 127;

void Usage() {
  std::fputs("Usage: inet_route [-vF] del {-host|-net} Target[/prefix] [gw Gw] [metric M] [[dev] If]\n"
             "       inet_route [-vF] add {-host|-net} Target[/prefix] [gw Gw] [metric M]\n"
             "                              [netmask N] [mss Mss] [window W] [irtt I]\n"
             "                              [mod] [dyn] [reinstate] [[dev] If]\n"
             "       inet_route [-vF] add {-host|-net} Target/prefix [metric M] reject\n"
             "       inet_route [-FC] flush      NOT supported\n",
             stderr);
}

// A whole decimal number in [low, high].
bool Number(const char* text, unsigned long low, unsigned long high, unsigned long* out) {
  // The first character must be a digit because strtoul also takes blanks and signs: "-1" would
  // otherwise wrap to the largest value.
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  // errno catches a value too large for unsigned long, and the end check refuses trailing text
  // such as "12x".
  if (errno || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

namespace dbhost {

// Names through the host's resolver: as a host (getaddrinfo) and as a network (getnetbyname).
int HostResolve(const char* name, bool host_first, uint32_t* address) {
  // Both lookups leave the address in host byte order, the order in which the parser builds and
  // compares its masks.
  auto as_host = [&]() {
    std::fprintf(stderr, "gethostbyname (%s)\n", name);
    addrinfo hints{};
    // Asking for IPv4 alone is what lets the result be copied into a sockaddr_in below.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    sockaddr_in in;
    std::memcpy(&in, found->ai_addr, sizeof in);
    *address = ntohl(in.sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
  };
  auto as_net = [&]() {
    std::fprintf(stderr, "getnetbyname (%s)\n", name);
    const netent* net = getnetbyname(name);
    // n_net is already in host byte order, so it is stored without the ntohl the host lookup
    // needs.
    if (!net || net->n_addrtype != AF_INET) return false;
    *address = net->n_net;
    return true;
  };
  // host_first sets just the order of the two tries. The result tells which one matched, 0 for a
  // host and 1 for a network, so a name known as both is answered by the first.
  if (host_first) return as_host() ? 0 : as_net() ? 1 : -1;
  return as_net() ? 1 : as_host() ? 0 : -1;
}

// A target or gateway: 1 network, 0 host, -1 unknown.
static int Resolve(const char* name, bool host_first, NameResolver resolver, uint32_t* address) {
  // "default" is address 0 and counts as a network, so it gets no RTF_HOST flag and is refused as
  // a gateway.
  if (std::strcmp(name, "default") == 0) {
    *address = 0;
    return 1;
  }
  // A dotted address is reported as a host even when it looks like a network, such as 10.0.0.0.
  // The caller turns it into a network by "#net" or a prefix.
  if (ParseDottedQuad(name, address)) return 0;
  return resolver ? resolver(name, host_first, address) : -1;
}

// Works in three passes: the optional "#net" or "#host" with the target, then the keywords in
// whatever order they come, then the checks of mask against target, which need the final mask and
// flags. The route is reset first and filled along the way, so after a nonzero result it may be
// half filled.
int ParseRoute(uint32_t action, uint32_t options, char* const* args, NameResolver resolver, plat::NetRoute* route) {
  *route = plat::NetRoute{};
  if (action == kRouteFlush) {
    std::fputs("Flushing `inet' routing table not supported\n", stderr);
    Usage();
    return 1;
  }
  if (options & kRouteOptionCache) {
    std::fputs("Modifying `inet' routing cache not supported\n", stderr);
    Usage();
    return 1;
  }
  if (action == kRouteShow || !args || !*args) {
    Usage();
    return 1;
  }
  for (char* const* a = args; *a; a++) DB_TRACE(13, "Set route %s\n", *a);

  int kind = 0;  // 1 "#net", 2 "#host"
  if (std::strcmp(*args, "#net") == 0) {
    kind = 1;
    args++;
  } else if (std::strcmp(*args, "#host") == 0) {
    kind = 2;
    args++;
  }
  // A lone "#net" or "#host" leaves the list at its null entry, which must not be read as a
  // target.
  if (!*args) {
    Usage();
    return 1;
  }
  char target[kTargetMax + 1];
  // The target is copied because the slash is overwritten below to split off the prefix.
  std::snprintf(target, sizeof target, "%s", *args++);
  bool prefix_given = false;
  uint32_t prefix_mask = 0;
  if (char* slash = std::strchr(target, '/')) {
    unsigned long prefix;
    if (!Number(slash + 1, 0, 32, &prefix)) {
      Usage();
      return 1;
    }
    *slash = '\0';
    prefix_given = true;
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined. For /24
    // the shift is 8 and the mask 0xFFFFFF00.
    prefix_mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
  }
  int is_net = Resolve(target, kind == 2, resolver, &route->destination);
  if (is_net < 0) {
    std::fprintf(stderr, "%s: unknown host\n", target);
    return 1;
  }
  // The explicit marker overrides what the resolver found. "#host" with a prefix below 32 stays a
  // host route and is refused by the mask check at the end.
  if (kind == 1) is_net = 1;
  if (kind == 2) is_net = 0;
  // A prefix shorter than 32 bits names a network.
  if (prefix_given && prefix_mask != ~0u && kind != 2) is_net = 1;
  route->flags = RTF_UP | RTF_HOST;
  if (is_net) route->flags &= ~static_cast<uint32_t>(RTF_HOST);

  bool mask_given = prefix_given;
  route->netmask = prefix_mask;
  bool gateway_given = false;
  while (*args) {
    const std::string word = *args++;
    // The word after the keyword, or null at the end of the list. A keyword that takes a value
    // tests it for null and then steps over it; a plain flag leaves args alone.
    const char* value = *args;
    unsigned long number;
    if (word == "metric" || word == "irtt") {
      if (!value || !Number(value, 0, 0xFFFFFFFFul, &number)) {
        Usage();
        return 1;
      }
      args++;
    } else if (word == "netmask") {
      // A prefix has already set the mask, so a second source for it is refused.
      if (!value || prefix_given) {
        Usage();
        return 1;
      }
      uint32_t mask;
      if (Resolve(value, false, resolver, &mask) < 0) {
        std::fprintf(stderr, "%s: unknown network\n", value);
        return 1;
      }
      route->netmask = mask;
      mask_given = true;
      args++;
    } else if (word == "gw" || word == "gateway") {
      if (!value || gateway_given) {
        Usage();
        return 1;
      }
      uint32_t gateway;
      // Tried as a host first, since a result of 1 (a network name or "default") is refused below.
      const int net = Resolve(value, true, resolver, &gateway);
      if (net < 0) {
        std::fprintf(stderr, "%s: unknown host\n", value);
        return 1;
      }
      if (net > 0) {
        std::fprintf(stderr, "route: %s: cannot use a NETWORK as gateway!\n", value);
        return -1;
      }
      route->gateway = gateway;
      route->flags |= RTF_GATEWAY;
      gateway_given = true;
      args++;
    } else if (word == "mss" || word == "mtu") {
      if (!value) {
        Usage();
        return 1;
      }
      if (!Number(value, 64, 65536, &number)) {
        std::fputs("route: Invalid MSS/MTU.\n", stderr);
        return -1;
      }
      route->mss = static_cast<uint32_t>(number);
      args++;
    } else if (word == "window") {
      if (!value) {
        Usage();
        return 1;
      }
      if (!Number(value, 128, 0xFFFFFFFFul, &number)) {
        std::fputs("route: Invalid window.\n", stderr);
        return -1;
      }
      route->window = static_cast<uint32_t>(number);
      args++;
    } else if (word == "reject") {
    } else if (word == "mod") {
      route->flags |= RTF_MODIFIED;
    } else if (word == "dyn") {
      route->flags |= RTF_DYNAMIC;
    } else if (word == "reinstate") {
      route->flags |= RTF_REINSTATE;
    } else if (word == "device" || word == "dev") {
      if (!value || !route->device.empty()) {
        Usage();
        return 1;
      }
      route->device = value;
      args++;
    } else if (!*args && route->device.empty()) {
      route->device = word;  // a last word on its own names the interface
    } else {
      Usage();
      return 1;
    }
  }

  if (mask_given) {
    const uint32_t mask = route->netmask;
    if ((route->flags & RTF_HOST) && mask != ~0u) {
      std::fprintf(stderr, "route: netmask %.8x doesn't make sense with host route\n", ~mask);
      return -1;
    }
    if (((~mask) & (~mask + 1)) != 0) {
      std::fprintf(stderr, "route: bogus netmask %s\n", plat::DottedQuad(mask).c_str());
      return -1;
    }
    if (route->destination & ~mask) {
      std::fputs("route: netmask doesn't match route address\n", stderr);
      return -1;
    }
  }
  if (action == kRouteAdd && (route->flags & RTF_HOST)) route->netmask = ~0u;
  return 0;
}

}  // namespace dbhost

// Parses with the host's resolver and passes the parser's 1 or -1 on unchanged. Show and flush end
// in the parser, so past it an action is either a delete or handled as an add.
extern "C" int32_t INET_rinput(uint32_t action, uint32_t options, char** args) {
  plat::NetRoute route;
  const int parsed = dbhost::ParseRoute(action, options, args, dbhost::HostResolve, &route);
  if (parsed != 0) return parsed;
  plat::NetCtl& net = plat::GetNetCtl();
  const bool remove = action == dbhost::kRouteDelete;
  const int error = remove ? net.DeleteRoute(route) : net.AddRoute(route);
  // The seam's nonzero result is used as an errno value for the message, and the caller gets -1
  // whatever the cause.
  if (error) {
    std::fprintf(stderr, "%s: %s\n", remove ? "SIOCDELRT" : "SIOCADDRT", std::strerror(error));
    return -1;
  }
  return 0;
}
