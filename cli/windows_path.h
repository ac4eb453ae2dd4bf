// The machine's PATH, as the installer's "add to PATH" edits it through
// tavolixctl.exe: one folder appended, or taken out again, whatever the
// length of the PATH. The value is read and written whole through the
// registry, keeping its type (REG_EXPAND_SZ, so "%SystemRoot%" stays as it
// is), and every other entry as it was.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace cli {

// The PATH with folder appended, unless an entry already names it. An entry
// names it when equal, case ignored, after quotes around the entry and
// trailing backslashes are set aside. An empty last entry (a PATH ending
// with ';') takes the folder.
std::wstring PathWithFolder(std::wstring_view path, std::wstring_view folder);

// The PATH without the entries that name folder, each with one of its
// separators; the others as they were. PathWithoutFolder(PathWithFolder(p,
// f), f) is p for a p that does not name f and does not end with ';'.
std::wstring PathWithoutFolder(std::wstring_view path, std::wstring_view folder);

// A PATH value in the registry: the system's is kMachinePath.
struct PathValue {
  HKEY root;
  const wchar_t* key;
  const wchar_t* name;
};
inline const PathValue kMachinePath{
    HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
    L"Path"};

struct PathEdit {
  DWORD error = ERROR_SUCCESS;  // the system's, when the value could not be read or written
  bool changed = false;         // false: the folder was there already, or was not there
};

// Appends folder to the value (a missing value is made, REG_EXPAND_SZ), or
// takes it out. Writes only when the value changes.
PathEdit AddToPath(const PathValue& where, std::wstring_view folder);
PathEdit RemoveFromPath(const PathValue& where, std::wstring_view folder);

}  // namespace cli
