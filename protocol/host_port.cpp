#include "protocol/host_port.h"

#include <algorithm>

#include "protocol/plain_text.h"

namespace protocol {

namespace {

constexpr size_t kMaxHostLength = 253;

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c);
}

bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
  return IsName(host.substr(zone + 1));
}

// Four decimal numbers of 0 to 255 with dots between, no leading zeros.
bool IsDottedQuad(std::string_view text) {
  for (int field = 0; field < 4; ++field) {
    const size_t dot = text.find('.');
    if ((field < 3) == (dot == std::string_view::npos)) return false;
    const std::string_view number = text.substr(0, dot);
    if (number.size() > 1 && number.front() == '0') return false;
    if (!ParseDigits(number, 255)) return false;
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  return true;
}

// The host's last dot-separated part (a final dot aside) is a number as a
// C library's IPv4 reader takes one: decimal digits, or 0x and hex digits.
bool EndsInNumber(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string_view last = host.substr(host.rfind('.') + 1);
  const bool hex = last.starts_with("0x") || last.starts_with("0X");
  if (hex) last.remove_prefix(2);
  if (last.empty()) return hex;
  return std::all_of(last.begin(), last.end(), hex ? IsHexDigit : IsAsciiDigit);
}

}  // namespace

std::optional<HostPort> ParseHostPort(std::string_view text, const HostPortRules& rules) {
  HostPort parsed;
  std::string_view rest = text;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(1, close - 1);
    if (!IsIpv6(host)) return std::nullopt;
    parsed.host = host;
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
  } else {
    const std::string_view host = rest.substr(0, rest.find(':'));
    if (!IsDottedQuad(host) && (!rules.names || EndsInNumber(host) || !IsName(host))) {
      return std::nullopt;
    }
    parsed.host = host;
    rest.remove_prefix(host.size());
  }
  if (rest.empty()) {
    if (!rules.defaultPort) return std::nullopt;
    parsed.port = *rules.defaultPort;
    return parsed;
  }
  rest.remove_prefix(1);  // the ':'
  const std::optional<uint64_t> port = ParseDigits(rest, 65535);
  if (!port || *port < rules.lowestPort) return std::nullopt;
  parsed.port = static_cast<uint16_t>(*port);
  return parsed;
}

std::string HostPortText(std::string_view host, uint16_t port) {
  // Appended piece by piece: GCC 12 takes "[" + std::string for an
  // overlapping copy (-Wrestrict) in optimised builds.
  const bool ipv6 = host.find(':') != std::string_view::npos;
  std::string text = ipv6 ? "[" : "";
  text += host;
  text += ipv6 ? "]:" : ":";
  text += std::to_string(port);
  return text;
}

}  // namespace protocol
