/*
 * Builds the demo server: attaches two emulated switches to the shared bank, takes every --hang
 * option out of the arguments and sets that switch hanging, then runs the normal server on the
 * remaining arguments with the demo's usage text added.
 */
#include "server/demo.h"

#include <utility>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "server/run.h"

namespace server {

namespace {

constexpr const char* kProgram = "tavolixd-demo";

// What --help adds to the server's own text.
constexpr const char* kDemoUsage = R"(
tavolixd-demo serves two emulated switches, TVX0001 and TVX0002. It also takes:
  --hang SERIAL       that switch stops answering, as a switch whose firmware
                      hung: every transfer to it waits 5 s and fails, as the
                      kernel fails it after its USB time-out (repeatable)
)";

}  // namespace

int RunDemoServer(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();  // a Windows-style interface path, serial TVX0001
  bank.Attach();  // a /dev/hidrawN path, serial TVX0002
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    // A prefix test: rfind at position 0 only matches at the start, so "--hang=TVX0002" is joined
    // and substr(7) drops the seven characters of "--hang=".
    const bool joined = args[i].rfind("--hang=", 0) == 0;
    if (args[i] != "--hang" && !joined) {
      rest.push_back(std::move(args[i]));
      continue;
    }
    std::string error;
    std::string serial;
    if (joined) {
      serial = args[i].substr(7);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it is; a trailing "--hang" leaves serial empty.
      serial = args[++i];
    }
    if (serial.empty()) {
      error = "--hang needs a serial number";
    } else if (!bank.SetHanging(serial)) {
      error = "--hang " + serial + ": no emulated switch has that serial number (TVX0001, TVX0002)";
    }
    // The first bad --hang ends the program with the usage status before any server starts.
    if (!error.empty()) {
      err << kProgram << ": " << error << "\nTry '" << kProgram << " --help'.\n";
      return kExitUsage;
    }
  }
  scpi::ControlSwitches switches;
  return RunServer(kProgram, rest, switches, out, err, kDemoUsage);
}

}  // namespace server
