// Program-wide set-up, resources and text conversion on Windows.
#include <windows.h>
#include <commctrl.h>

#include "ui/application.h"
#include "ui/win32/dialog_template_win32.h"
#include "ui/icon.h"

namespace ui {

void InitCommonControls() {
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);
}

void SetRegistryKey(std::string_view) {
  // The program stores nothing, so no key is ever opened under the root.
}

int DefaultIconSize() { return GetSystemMetrics(SM_CXICON); }

std::string AppTitle() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring_view name(path, n);
  if (const size_t slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
    name.remove_prefix(slash + 1);
  if (const size_t dot = name.find_last_of(L'.'); dot != std::wstring_view::npos)
    name = name.substr(0, dot);
  return win32::Utf8(name);
}

Icon LoadIconResource(int resourceId, int size) {
  auto* icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId),
                                    IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (!icon) return {};
  return Icon(
      std::shared_ptr<const void>(
          icon, [](const void* h) { DestroyIcon(static_cast<HICON>(const_cast<void*>(h))); }),
      size);
}

}  // namespace ui

#include "ui/descriptor_watch.h"

namespace ui {

std::unique_ptr<DescriptorWatch> WatchDescriptor(int, std::function<void()>) {
  // Device events reach a window through the message loop here.
  return nullptr;
}

}  // namespace ui
