/*
 * Turns the server's command line into Options, or into the message for the first bad argument,
 * and writes the usage text. Each valued option is accepted as "--name value" or "--name=value".
 * An address passes through protocol's host:port parser and then asio's address reader. When no
 * --listen is given, the server listens on loopback at kDefaultPort.
 */
#include "server/options.h"

#include "protocol/host_port.h"
#include "protocol/plain_text.h"

namespace server {

namespace {

// Only error is filled in; ParseOptions returns this at once, so parsing stops at the first bad
// argument.
ParsedOptions Fail(std::string message) {
  ParsedOptions parsed;
  parsed.error = std::move(message);
  return parsed;
}

// The value of an option given as "--name value" or "--name=value"; advances i
// past what it used. nullopt when the value is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view name) {
  // The caller has already checked the name with NameMatches, so the word is either exactly the
  // name or the name followed by '='.
  const std::string& word = args[i];
  if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
      word[name.size()] == '=') {
    // "--listen=" gives an empty value, not nullopt, so it fails later as a bad address rather
    // than as a missing one.
    return word.substr(name.size() + 1);
  }
  if (i + 1 >= args.size()) return std::nullopt;
  // The next word is used even if it starts with "--", so "--listen --quiet" tries to read
  // "--quiet" as an address.
  return args[++i];
}

// Needing '=' right after the name keeps "--listener" from being taken as "--listen"; such a word
// falls through to "unknown argument".
bool NameMatches(const std::string& word, std::string_view name) {
  return word == name || (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
                          word[name.size()] == '=');
}

}  // namespace

std::optional<asio::ip::tcp::endpoint> ParseEndpoint(std::string_view text) {
  // Numeric addresses alone, with the port always given.
  const std::optional<protocol::HostPort> parsed = protocol::ParseHostPort(text, {});
  if (!parsed) return std::nullopt;
  // The host is checked as text: the system's reader only makes it an
  // address (an IPv6 one in full, with its zone).
  asio::error_code error;
  // Text that the host:port parser accepts but asio cannot read as an address yields nullopt, just
  // as a missing port does.
  const asio::ip::address address = asio::ip::make_address(parsed->host, error);
  if (error) return std::nullopt;
  return asio::ip::tcp::endpoint(address, parsed->port);
}

std::string FormatEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  return protocol::HostPortText(endpoint.address().to_string(), endpoint.port());
}

bool IsLoopback(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
  }
  return v6.is_loopback();
}

// Later words override earlier ones for mode, quiet, max clients and VXI-11. --help does not stop
// the loop, so "--help --bogus" still fails.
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
      const std::optional<uint64_t> n = protocol::ParseDigits(*value, kMaxMaxClients);
      // Zero passes the digit reader but is refused here, so the accepted range is 1 to
      // kMaxMaxClients.
      if (!n || *n == 0) {
        return Fail("--max-clients '" + *value + "' is not a number from 1 to " +
                    std::to_string(kMaxMaxClients));
      }
      options.maxClients = *n;
    } else if (NameMatches(word, "--vxi11")) {
      const std::optional<std::string> value = OptionValue(args, i, "--vxi11");
      if (!value) return Fail("--vxi11 needs on or off");
      // Only the exact lowercase words are accepted; "ON" or "1" fails.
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
  // Windows builds also describe the service commands, which ParseOptions here does not accept.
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
