#include "cli/server_address.h"

#include <string_view>

namespace cli {

namespace {

constexpr size_t kMaxHostLength = 253;

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (const char c : host) {
    if (!IsAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// An IPv6 address as written between brackets, with an optional zone.
bool IsIpv6(std::string_view host) {
  if (host.size() < 2 || host.size() > kMaxHostLength) return false;
  const size_t zone = host.find('%');
  const std::string_view address = host.substr(0, zone);
  if (address.find(':') == std::string_view::npos) return false;
  for (const char c : address) {
    if (!IsHexDigit(c) && c != ':' && c != '.') return false;
  }
  if (zone == std::string_view::npos) return true;
  const std::string_view name = host.substr(zone + 1);
  return !name.empty() && IsName(name);
}

std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string ServerAddress::Text() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ServerAddress> ParseServerAddress(const std::string& text) {
  ServerAddress address;
  std::string_view rest = text;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(1, close - 1);
    if (!IsIpv6(host)) return std::nullopt;
    address.host = host;
    rest.remove_prefix(close + 1);
    if (rest.empty()) return address;
    if (!rest.starts_with(':')) return std::nullopt;
    rest.remove_prefix(1);
  } else {
    const size_t colon = rest.find(':');
    const std::string_view host = rest.substr(0, colon);
    if (!IsName(host)) return std::nullopt;
    address.host = host;
    if (colon == std::string_view::npos) return address;
    rest.remove_prefix(colon + 1);
  }
  const std::optional<uint16_t> port = ParsePort(rest);
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}

}  // namespace cli
