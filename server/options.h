// The server's command line: where to listen, how many clients at once, and
// how much to log. Addresses are numeric (no name is looked up), so what is
// listened on is exactly what was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

namespace server {

constexpr uint16_t kDefaultPort = 5025;  // the port bench instruments serve SCPI on
constexpr size_t kDefaultMaxClients = 8;
constexpr size_t kMaxMaxClients = 1000;  // stays well inside the usual 1024 descriptors

struct Options {
  enum class Mode { Serve, Help, Version };
  Mode mode = Mode::Serve;
  std::vector<asio::ip::tcp::endpoint> listen;  // 127.0.0.1:5025 when none was given
  size_t maxClients = kDefaultMaxClients;
  bool quiet = false;
  bool vxi11 = true;  // VXI-11 on the --listen addresses too
};

struct ParsedOptions {
  bool ok = false;
  std::string error;  // what was wrong, naming the argument, when not ok
  Options options;
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

// "ADDR:PORT": a dotted IPv4 address, or an IPv6 address in brackets
// ("[::1]:5025", with an optional %zone), and a port from 0 to 65535 (0: any
// free port). nullopt for anything else. (--listen refuses an IPv4 address
// mapped into IPv6, "[::ffff:127.0.0.1]:5025", which cannot be listened on.)
std::optional<asio::ip::tcp::endpoint> ParseEndpoint(std::string_view text);

// "127.0.0.1:5025", "[::1]:5025".
std::string FormatEndpoint(const asio::ip::tcp::endpoint& endpoint);

// 127.0.0.0/8, ::1, and IPv4 loopback mapped into IPv6. The unspecified
// addresses (0.0.0.0, ::) are not loopback: they listen on every interface.
bool IsLoopback(const asio::ip::address& address);

// The text of --help.
std::string UsageText(std::string_view program);

}  // namespace server
