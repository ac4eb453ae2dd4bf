#include "server/run.h"

#include <cstdlib>

#include <asio.hpp>

#include "server/log.h"
#include "server/options.h"
#include "server/server.h"
#include "res/version.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <functional>
#endif

namespace server {

namespace {

#ifdef _WIN32
// Console events arrive on a thread of their own: the stop is posted to the
// loop. Windows ends the process when the handler of a closing console
// returns, so that handler waits (up to the system's 5 s) for the stop.
std::function<void()>* stopRequest = nullptr;
HANDLE stoppedEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (stopRequest == nullptr) return FALSE;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: (*stopRequest)(); return TRUE;
    case CTRL_CLOSE_EVENT:
      (*stopRequest)();
      WaitForSingleObject(stoppedEvent, 4500);
      return TRUE;
    default: return FALSE;
  }
}
#endif

}  // namespace

int RunServer(std::string_view program, const std::vector<std::string>& args,
              scpi::Switches& switches, std::ostream& out, std::ostream& err,
              std::string_view demoUsage) {
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.ok) {
    err << program << ": " << parsed.error << "\nTry '" << program << " --help'.\n";
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.mode == Options::Mode::Help) {
    out << UsageText(program) << demoUsage;
    return kExitDone;
  }
  if (options.mode == Options::Mode::Version) {
    out << program << " " << TAVOLIX_VERSION_STRING << "\n";
    return kExitDone;
  }

  Log log(err, std::string(program), options.quiet);
  asio::io_context io(1);
  Server server(io, switches, log, options.maxClients);
  for (const asio::ip::tcp::endpoint& endpoint : options.listen) {
    if (const std::optional<std::string> error = server.Listen(endpoint)) {
      log.Failure("cannot listen on " + FormatEndpoint(endpoint) + ": " + *error);
      return kExitCannotListen;
    }
  }

  const auto stop = [&log, &server](const char* why) {
    log.Event(std::string("stopping (") + why + ")");
    server.Stop();
  };
#ifdef _WIN32
  std::function<void()> request = [&io, &stop] { asio::post(io, [&stop] { stop("Ctrl+C"); }); };
  stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stopRequest = &request;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&stop](const asio::error_code& error, int signal) {
    if (!error) stop(signal == SIGINT ? "SIGINT" : "SIGTERM");
  });
#endif

  server.Start();
  for (const asio::ip::tcp::endpoint& endpoint : server.Endpoints()) {
    out << "listening on " << FormatEndpoint(endpoint) << "\n";
  }
  out.flush();
  for (const asio::ip::tcp::endpoint& endpoint : server.Endpoints()) {
    if (!IsLoopback(endpoint.address())) {
      log.Failure("warning: " + FormatEndpoint(endpoint) +
                  " is reachable from other machines; anyone who can reach it controls the "
                  "switches (no password, no encryption)");
    }
  }

  RunLoop(io, log);

#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  stopRequest = nullptr;
  SetEvent(stoppedEvent);
#endif
  if (server.TransfersUnderway() > 0) {
    // A switch that hangs keeps its worker in a transfer the system may hold
    // for seconds more; the server does not wait for it to stop.
    log.Event("leaving a transfer to a switch that is not answering");
    out.flush();
    err.flush();
    std::_Exit(kExitDone);
  }
  return kExitDone;
}

}  // namespace server
