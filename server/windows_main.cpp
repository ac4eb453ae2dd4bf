// tavolixd.exe (and the demo's Windows build): arguments come from the wide
// command line in UTF-8; the switches are those of the program's HID
// library.
#include <asio.hpp>  // winsock2.h before windows.h

#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "scpi/control_switches.h"
#include "server/run.h"

#ifdef TAVOLIXD_DEMO
#include "hid/emulated/emulated_switch_bank.h"
#endif

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(size - 1));
  return utf8;
}

}  // namespace

int main() {
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
  }
#ifdef TAVOLIXD_DEMO
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();
  bank.Attach();
  const char* program = "tavolixd-demo";
#else
  const char* program = "tavolixd";
#endif
  scpi::ControlSwitches switches;
  const int status = server::RunServer(program, args, switches, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
