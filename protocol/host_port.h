// HOST:PORT as the server's --listen and the command line's --connect read
// it: one reader, with what each allows as rules. It looks nothing up: a name
// is checked as text, and an address is read the same on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

struct HostPort {
  std::string host;  // as written; an IPv6 address without its brackets
  uint16_t port = 0;
};

// What a HOST:PORT may be where it is read.
struct HostPortRules {
  bool names = false;                   // the host may be a name, not only an address
  std::optional<uint16_t> defaultPort;  // the port may be left out, and is then this
  uint16_t lowestPort = 0;              // ports from this to 65535
};

// "192.168.1.20:5025", "[::1]:5025", "[fe80::1%eth0]:5025" and, where names
// are allowed, "bench-pc:5025"; without ":PORT" where it has a default.
// - An IPv4 address is four decimal numbers from 0 to 255 with dots between
//   and no leading zeros. A host whose last part is a number ("127.1",
//   "010.0.0.1", "0x7f.1": forms a system's own reader takes, each its own
//   way) is an address, refused unless written so.
// - An IPv6 address goes in brackets: hex digits, ':' and '.', and a zone
//   after '%' written as a name.
// - A name holds letters, digits, '-', '.' and '_', at most 253 of them.
// nullopt for anything else.
std::optional<HostPort> ParseHostPort(std::string_view text, const HostPortRules& rules);

// "host:port", an IPv6 address (a host with ':') in brackets: "[::1]:5025".
std::string HostPortText(std::string_view host, uint16_t port);

}  // namespace protocol
