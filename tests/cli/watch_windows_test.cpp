// watch on Windows, in-process over the Win32 HID library: its wait is a
// message loop, so a WM_DEVICECHANGE sent to its registration is handled
// while it waits, and an interrupt (what Ctrl+C does) ends it with 130.

#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "hid/hid_device.h"
#include "cli/tavolixctl.h"
#include "cli/windows_system_port.h"

namespace {

// The message-only window of the watch's device-event registration, once it
// exists: the one of this process (other processes' windows are listed too).
HWND FindEventWindow() {
  for (int i = 0; i < 10000; ++i) {
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, L"TavolixDeviceEvents", nullptr))) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process == GetCurrentProcessId()) return window;
    }
    Sleep(1);
  }
  return nullptr;
}

TEST(WatchOnWindows, HandlesDeviceMessagesWhileWaitingAndEndsOnInterrupt) {
  cli::WindowsSystemPort port;
  std::ostringstream out, err;
  std::atomic<int> code{-1};
  std::thread watch([&] { code = cli::Run({"watch", "--json"}, out, err, port); });
  // However the test ends, even at a failed ASSERT, the watch is interrupted
  // and joined (the interrupt is kept until the watch's loop sees it).
  struct JoinAtEnd {
    std::thread& thread;
    ~JoinAtEnd() {
      if (!thread.joinable()) return;
      cli::WindowsSystemPort::Interrupt();
      thread.join();
    }
  } joinAtEnd{watch};

  const HWND window = FindEventWindow();
  ASSERT_NE(window, nullptr) << "watch registered no device events";

  // The arrival of an interface that is no switch: handled (the send returns
  // only once the watch's loop has run it), and nothing is printed.
  HidGuid hid{};
  HidDevice_GetHidGuid(&hid);
  const std::wstring name =
      L"\\\\?\\hid#vid_845e&pid_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  std::vector<DWORD> storage(
      (offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2 + 3) / 4);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  record->dbcc_size = static_cast<DWORD>(storage.size() * sizeof(DWORD));
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(&record->dbcc_classguid, &hid, sizeof hid);
  std::memcpy(record->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                  reinterpret_cast<LPARAM>(record), SMTO_NORMAL, 10000, &answer))
      << "the watch's loop did not run the message";
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  EXPECT_EQ(code, -1) << "watch ended by itself";

  cli::WindowsSystemPort::Interrupt();
  watch.join();
  EXPECT_EQ(code, cli::kExitInterrupted);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
