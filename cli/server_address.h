// Where --connect reaches a tavolixd: HOST[:PORT], checked as an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

constexpr uint16_t kDefaultServerPort = 5025;

struct ServerAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  uint16_t port = kDefaultServerPort;

  // "host:port", with the IPv6 brackets, as messages name the server.
  std::string Text() const;
};

// "bench-pc", "bench-pc:5026", "192.168.1.20:5025", "[::1]:5025" or "[fe80::1%eth0]".
// A name holds letters, digits, '-', '.' and '_' (at most 253 of them); an
// IPv6 address goes in brackets, with hex digits, ':', '.' and a zone after
// '%'; the port is 1 to 65535. nullopt otherwise.
std::optional<ServerAddress> ParseServerAddress(const std::string& text);

}  // namespace cli
