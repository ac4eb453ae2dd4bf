// Swaps, for its lifetime, the import-table entry through which this program
// calls one function of a system DLL. The test programs are linked
// statically, so every call the HID library makes to that function goes
// through this one entry: a test can count the library's system calls, or
// make one fail in a way wine's devices never do.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

class ImportHook {
 public:
  // dll as the program imports it ("KERNEL32.dll", any case), function by name.
  ImportHook(const char* dll, const char* function, uintptr_t replacement)
      : slot_(FindSlot(dll, function)) {
    if (slot_ != nullptr) original_ = Swap(replacement);
  }
  template <typename Function>
  ImportHook(const char* dll, const char* function, Function* replacement)
      : ImportHook(dll, function, reinterpret_cast<uintptr_t>(replacement)) {}
  ~ImportHook() {
    if (slot_ != nullptr) Swap(original_);
  }
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  // false when the program does not import the function.
  bool active() const { return slot_ != nullptr; }
  // The system's own function, for a replacement that passes the call on.
  template <typename Function>
  Function* original() const {
    return reinterpret_cast<Function*>(original_);
  }

 private:
  static ULONGLONG* FindSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
      if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + entry->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
          return &slots->u1.Function;
        }
      }
    }
    return nullptr;
  }

  uintptr_t Swap(uintptr_t value) {
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    const auto was = static_cast<uintptr_t>(*slot_);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    return was;
  }

  ULONGLONG* slot_;
  uintptr_t original_ = 0;
};
