// tavolixctl on Windows: the arguments come from the wide command line and
// reach the program in UTF-8; output is UTF-8, and a console shows it as
// such while the program runs.
#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/tavolixctl.h"
#include "hid/windows_text.h"
#include "cli/windows_system_port.h"

int main() {
  const std::vector<std::string> args = hid::win32::ArgumentsInUtf8();

  const UINT consoleOutput = GetConsoleOutputCP();
  if (consoleOutput != 0) SetConsoleOutputCP(CP_UTF8);
  int status = 0;
  {
    cli::WindowsSystemPort system;
    status = cli::Run(args, std::cout, std::cerr, system);
  }
  std::cout.flush();
  if (consoleOutput != 0) SetConsoleOutputCP(consoleOutput);
  return status;
}
