#include "server/options.h"

#include <charconv>

namespace server {

namespace {

ParsedOptions Fail(std::string message) {
  ParsedOptions parsed;
  parsed.error = std::move(message);
  return parsed;
}

// The value of an option given as "--name value" or "--name=value"; advances i
// past what it used. nullopt when the value is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view name) {
  const std::string& word = args[i];
  if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
      word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  if (i + 1 >= args.size()) return std::nullopt;
  return args[++i];
}

bool NameMatches(const std::string& word, std::string_view name) {
  return word == name || (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
                          word[name.size()] == '=');
}

std::optional<uint32_t> ParseDecimal(std::string_view text, uint32_t max) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// Four decimal numbers of 0 to 255 with dots between, no leading zeros: the
// system's own parsers differ (Windows takes "127.1" and octal), this one
// reads the same everywhere.
std::optional<asio::ip::address_v4> ParseDottedQuad(std::string_view text) {
  asio::ip::address_v4::bytes_type bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t dot = text.find('.');
    const std::string_view field = i + 1 < bytes.size() ? text.substr(0, dot) : text;
    if ((i + 1 < bytes.size()) == (dot == std::string_view::npos)) return std::nullopt;
    if (field.size() > 1 && field.front() == '0') return std::nullopt;
    const std::optional<uint32_t> value = ParseDecimal(field, 255);
    if (!value) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(*value);
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return asio::ip::address_v4(bytes);
}

}  // namespace

std::optional<asio::ip::tcp::endpoint> ParseEndpoint(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (host.find(':') == std::string_view::npos) return std::nullopt;  // brackets are for IPv6
  } else {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
      return std::nullopt;  // no port, or an IPv6 address without brackets
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<uint32_t> number = ParseDecimal(port, 65535);
  if (!number || host.empty()) return std::nullopt;

  if (text.front() != '[') {
    const std::optional<asio::ip::address_v4> v4 = ParseDottedQuad(host);
    if (!v4) return std::nullopt;
    return asio::ip::tcp::endpoint(*v4, static_cast<uint16_t>(*number));
  }
  asio::error_code error;
  const asio::ip::address_v6 v6 = asio::ip::make_address_v6(std::string(host), error);
  if (error) return std::nullopt;
  return asio::ip::tcp::endpoint(v6, static_cast<uint16_t>(*number));
}

std::string FormatEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  const asio::ip::address address = endpoint.address();
  // Appended piece by piece: GCC 12 takes "[" + std::string for an
  // overlapping copy (-Wrestrict) in optimised builds.
  std::string text = address.is_v6() ? "[" : "";
  text += address.to_string();
  text += address.is_v6() ? "]:" : ":";
  text += std::to_string(endpoint.port());
  return text;
}

bool IsLoopback(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
  }
  return v6.is_loopback();
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--help" || word == "-h") {
      options.mode = Options::Mode::Help;
    } else if (word == "--version") {
      options.mode = Options::Mode::Version;
    } else if (word == "--quiet" || word == "-q") {
      options.quiet = true;
    } else if (NameMatches(word, "--listen")) {
      const std::optional<std::string> value = OptionValue(args, i, "--listen");
      if (!value) return Fail("--listen needs an address, as ADDR:PORT");
      const std::optional<asio::ip::tcp::endpoint> endpoint = ParseEndpoint(*value);
      if (!endpoint) {
        return Fail("--listen '" + *value +
                    "' is not ADDR:PORT (a numeric IPv4 address, or an IPv6 address in "
                    "brackets, and a port from 0 to 65535)");
      }
      const asio::ip::address address = endpoint->address();
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        // The server's IPv6 sockets take IPv6 alone: none can listen on it.
        return Fail("--listen '" + *value + "' is an IPv4 address written as IPv6; write it as " +
                    FormatEndpoint({asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()),
                                    endpoint->port()}));
      }
      options.listen.push_back(*endpoint);
    } else if (NameMatches(word, "--max-clients")) {
      const std::optional<std::string> value = OptionValue(args, i, "--max-clients");
      if (!value) return Fail("--max-clients needs a number");
      const std::optional<uint32_t> n = ParseDecimal(*value, kMaxMaxClients);
      if (!n || *n == 0) {
        return Fail("--max-clients '" + *value + "' is not a number from 1 to " +
                    std::to_string(kMaxMaxClients));
      }
      options.maxClients = *n;
    } else if (NameMatches(word, "--vxi11")) {
      const std::optional<std::string> value = OptionValue(args, i, "--vxi11");
      if (!value) return Fail("--vxi11 needs on or off");
      if (*value != "on" && *value != "off")
        return Fail("--vxi11 '" + *value + "' is not on or off");
      options.vxi11 = *value == "on";
    } else {
      return Fail("unknown argument '" + word + "'");
    }
  }
  if (options.listen.empty()) {
    options.listen.emplace_back(asio::ip::address_v4::loopback(), kDefaultPort);
  }
  parsed.ok = true;
  return parsed;
}

std::string UsageText(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += R"( [--listen ADDR:PORT]... [--max-clients N] [--vxi11 on|off]
       [--quiet]
Serves the switches' SCPI commands on raw TCP sockets, one session per
connection, as bench instruments do (VISA: TCPIP0::host::5025::SOCKET), and
over VXI-11, one session per link (VISA: TCPIP0::host::INSTR).

  --listen ADDR:PORT  listen there (repeatable; default 127.0.0.1:5025);
                      IPv6 in brackets, [::1]:5025; port 0 picks a free one.
                      Any address but loopback lets everyone who can reach
                      it control the switches: there is no password.
  --max-clients N     connections served at once, 1 to 1000 (default 8);
                      one more is closed at once; VXI-11 links count too
  --vxi11 on|off      VXI-11 on the same addresses (default on): the
                      portmapper on port 111, or registered with rpcbind
                      when that holds the port; core and abort channels on
                      ports of their own
  --quiet, -q         log failures only
  --version           print the version
  --help, -h          print this text

Prints "listening on ADDR:PORT" for each SCPI socket once ready, then a
"vxi-11 ..." line for each VXI-11 socket. SIGINT or SIGTERM stops it
(exit 0). Exit 1: a socket could not be opened; 2: bad arguments.
)";
#ifdef _WIN32
  text += R"(
As the Windows service tavolixd, from an administrator's command prompt:
  --install-service [OPTIONS]  register this program as the service, started
                      with Windows, and start it; without OPTIONS a service
                      registered before keeps its own. It logs to
                      C:\ProgramData\Tavolix\tavolixd.log
  --start-service     start it
  --stop-service      stop it
  --remove-service    stop it and remove it
Each waits until done. Exit 1: it could not be done; 2: bad arguments.
)";
#endif
  return text;
}

}  // namespace server
