/*
 * Edits a PATH value in the registry as text. Entries splits it at each ';', Names decides whether
 * an entry denotes the folder, and PathWithFolder or PathWithoutFolder build the new entry list,
 * which Joined puts back together. EditPath opens the key, reads the whole value, applies one of
 * those edits and writes the result back with the type it read, but only when the text changed.
 */
#include "cli/windows_path.h"

#include <vector>

namespace cli {

namespace {

// Splits with no trimming, so empty entries stay: "a;;b" gives three entries, "a;" ends with an
// empty one, and "" gives one empty entry, so the result is never empty. The views point into
// path's storage.
std::vector<std::wstring_view> Entries(std::wstring_view path) {
  std::vector<std::wstring_view> entries;
  for (;;) {
    const size_t semicolon = path.find(L';');
    entries.push_back(path.substr(0, semicolon));
    if (semicolon == std::wstring_view::npos) return entries;
    path.remove_prefix(semicolon + 1);
  }
}

std::wstring Joined(const std::vector<std::wstring_view>& entries) {
  std::wstring path;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) path += L';';
    path += entries[i];
  }
  return path;
}

std::wstring_view Bare(std::wstring_view entry) {
  if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
    entry = entry.substr(1, entry.size() - 2);
  }
  while (!entry.empty() && entry.back() == L'\\') entry.remove_suffix(1);
  return entry;
}

// An entry that is empty once bared never names anything. The comparison is ordinal with case
// ignored, and %variables% are not expanded.
bool Names(std::wstring_view entry, std::wstring_view folder) {
  entry = Bare(entry);
  folder = Bare(folder);
  return !entry.empty() &&
         CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

class Key {
 public:
  Key(const PathValue& where, REGSAM access) {
    error = RegOpenKeyExW(where.root, where.key, 0, access, &handle);
  }
  ~Key() {
    if (error == ERROR_SUCCESS) RegCloseKey(handle);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  HKEY handle = nullptr;
  LSTATUS error;
};

// Reads the value whole: the registry gives its size, which may grow
// between two calls.
LSTATUS Read(HKEY key, const wchar_t* name, std::wstring& text, DWORD& type) {
  // On ERROR_MORE_DATA, size holds the bytes needed, and the buffer grows to that plus one wide
  // character before the read is tried again.
  std::vector<BYTE> data(1024);
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS error = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (error == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    // A missing value reads as an empty PATH of type REG_EXPAND_SZ, so an add creates it with that
    // type.
    if (error == ERROR_FILE_NOT_FOUND) {
      text.clear();
      type = REG_EXPAND_SZ;
      return ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) return error;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // size counts bytes. The trailing NULs are dropped so that they do not end up in the last
    // entry.
    text.assign(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return ERROR_SUCCESS;
  }
}

template <typename Edit>
PathEdit EditPath(const PathValue& where, Edit edit) {
  PathEdit result;
  const Key key(where, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (key.error != ERROR_SUCCESS) {
    result.error = static_cast<DWORD>(key.error);
    return result;
  }
  std::wstring path;
  DWORD type = REG_EXPAND_SZ;
  if (const LSTATUS error = Read(key.handle, where.name, path, type); error != ERROR_SUCCESS) {
    result.error = static_cast<DWORD>(error);
    return result;
  }
  const std::wstring edited = edit(path);
  // Unchanged text writes nothing, so changed stays false and error stays ERROR_SUCCESS.
  if (edited == path) return result;
  const LSTATUS error =
      RegSetValueExW(key.handle, where.name, 0, type, reinterpret_cast<const BYTE*>(edited.c_str()),
                     static_cast<DWORD>((edited.size() + 1) * sizeof(wchar_t)));
  result.error = static_cast<DWORD>(error);
  result.changed = error == ERROR_SUCCESS;
  return result;
}

}  // namespace

// If an entry already names the folder, path comes back as it is and nothing is written. Otherwise
// "A;B;" becomes "A;B;C" because the folder fills the empty last entry, "A;B" becomes "A;B;C", and
// "" becomes "C".
std::wstring PathWithFolder(std::wstring_view path, std::wstring_view folder) {
  std::vector<std::wstring_view> entries = Entries(path);
  for (const std::wstring_view entry : entries) {
    if (Names(entry, folder)) return std::wstring(path);
  }
  if (entries.back().empty()) {
    entries.back() = folder;
  } else {
    entries.push_back(folder);
  }
  return Joined(entries);
}

// Each naming entry goes with one separator, because Joined puts ';' only between the kept
// entries: "A;C;B" without C gives "A;B".
std::wstring PathWithoutFolder(std::wstring_view path, std::wstring_view folder) {
  std::vector<std::wstring_view> kept;
  for (const std::wstring_view entry : Entries(path)) {
    if (!Names(entry, folder)) kept.push_back(entry);
  }
  return Joined(kept);
}

PathEdit AddToPath(const PathValue& where, std::wstring_view folder) {
  return EditPath(where,
                  [folder](const std::wstring& path) { return PathWithFolder(path, folder); });
}

PathEdit RemoveFromPath(const PathValue& where, std::wstring_view folder) {
  return EditPath(where,
                  [folder](const std::wstring& path) { return PathWithoutFolder(path, folder); });
}

}  // namespace cli
