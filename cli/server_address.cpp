#include "cli/server_address.h"

#include "protocol/host_port.h"

namespace cli {

std::string ServerAddress::Text() const { return protocol::HostPortText(host, port); }

std::optional<ServerAddress> ParseServerAddress(const std::string& text) {
  // Names too, the port left out for the default, and never port 0.
  const std::optional<protocol::HostPort> parsed =
      protocol::ParseHostPort(text, {true, kDefaultServerPort, 1});
  if (!parsed) return std::nullopt;
  return ServerAddress{parsed->host, parsed->port};
}

}  // namespace cli
