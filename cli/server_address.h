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

// "bench-pc", "bench-pc:5026", "192.168.1.20:5025", "[::1]:5025" or "[fe80::1%eth0]",
// as protocol::ParseHostPort reads them with names allowed, the port 1 to
// 65535 and 5025 when left out. A host that ends in a number is an IPv4
// address and must be written as tavolixd takes one, four decimal numbers of
// 0 to 255 ("127.1" and "010.0.0.1" are refused, not handed to the
// resolver, which reads them each system its own way). nullopt otherwise.
std::optional<ServerAddress> ParseServerAddress(const std::string& text);

}  // namespace cli
