// tavolixctl on Windows: the arguments come from the wide command line and
// reach the program in UTF-8; output is UTF-8, and a console shows it as
// such while the program runs. Two more commands, for the installer's "add
// to PATH" and an administrator: --add-to-path FOLDER and
// --remove-from-path FOLDER edit the machine's PATH (windows_path.h).
#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/tavolixctl.h"
#include "hid/windows_text.h"
#include "cli/windows_path.h"
#include "cli/windows_system_port.h"

namespace {

// The machine's PATH with folder added or taken out; running programs that
// follow it (Explorer, so the command prompts it starts) are told.
int EditMachinePath(const std::wstring& command, const std::wstring& folder) {
  const bool add = command == L"--add-to-path";
  const std::string name = hid::win32::Utf8FromWide(folder);
  const cli::PathEdit edit = add ? cli::AddToPath(cli::kMachinePath, folder)
                                 : cli::RemoveFromPath(cli::kMachinePath, folder);
  if (edit.error != ERROR_SUCCESS) {
    std::cerr << "tavolixctl: cannot change the PATH: " << hid::win32::SystemErrorText(edit.error)
              << (edit.error == ERROR_ACCESS_DENIED ? " It takes an administrator's command prompt."
                                                    : "")
              << std::endl;
    return 1;
  }
  if (edit.changed) {
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, nullptr);
  }
  std::cout << "tavolixctl: " << name
            << (add ? (edit.changed ? " added to the PATH" : " is on the PATH already")
                    : (edit.changed ? " taken off the PATH" : " was not on the PATH"))
            << std::endl;
  return cli::kExitDone;
}

}  // namespace

int main() {
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    const std::vector<std::wstring> words(wide + (count > 0 ? 1 : 0), wide + count);
    LocalFree(wide);
    if (!words.empty() && (words[0] == L"--add-to-path" || words[0] == L"--remove-from-path")) {
      if (words.size() != 2 || words[1].empty()) {
        std::cerr << "tavolixctl: " << hid::win32::Utf8FromWide(words[0]) << " takes one folder\n";
        return cli::kExitUsage;
      }
      return EditMachinePath(words[0], words[1]);
    }
    for (const std::wstring& word : words) args.push_back(hid::win32::Utf8FromWide(word));
  }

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
