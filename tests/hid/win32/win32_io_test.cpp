// Text conversion and the overlapped write with a time-out. The write is
// driven through a named pipe, whose writes stay pending until the other end
// reads: the same overlapped path an output report takes to a switch.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hid/win32/win32_io.h"
#include "hid/windows_text.h"

namespace {

using hid::win32::SameTextIgnoringAsciiCase;
using hid::win32::SystemErrorText;
using hid::win32::Utf8FromWide;
using hid::win32::WriteOutcome;
using hid::win32::WriteWithTimeout;

TEST(Text, Utf8OfUtf16) {
  const struct {
    const wchar_t* wide;
    const char* utf8;
  } cases[] = {
      {L"", ""},
      {L"\\\\?\\hid#vid_10c4&pid_82cd#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
       "\\\\?\\hid#vid_10c4&pid_82cd#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
      {L"Gr\u00FC\u00DFe \u00B5A",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xC2\xB5"
       "A"},
      {L"\u20AC \U0001F50C", "\xE2\x82\xAC \xF0\x9F\x94\x8C"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
  }
}

TEST(Text, UnpairedSurrogateBecomesReplacementCharacter) {
  EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t(0xD800)) + L"x"), "\xEF\xBF\xBDx");
}

TEST(Text, OnlyAsciiLettersFoldCase) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"\\\\?\\HID#VID_10C4", L"\\\\?\\hid#vid_10c4", true},
      {L"abc", L"abc", true},
      {L"abc", L"abcd", false},
      {L"\u00E9", L"\u00C9", false},  // e acute: not an ASCII letter
      {L"[", L"{", false},            // differ by 0x20 but are not letters
      {L"@", L"`", false},
      {L"", L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.a) + " / " + Utf8FromWide(c.b));
    EXPECT_EQ(SameTextIgnoringAsciiCase(c.a, c.b), c.same);
    EXPECT_EQ(SameTextIgnoringAsciiCase(c.b, c.a), c.same);
  }
}

TEST(Text, SystemErrorsAreOneLineOfText) {
  for (DWORD error :
       {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(error);
    const std::string text = SystemErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
  }
  EXPECT_EQ(SystemErrorText(0xDEADBEEF), "error 3735928559");
}

// A pipe with a small buffer: the reading end is the server, the writing end
// is opened for overlapped I/O like a HID interface.
class OverlappedWrite : public testing::Test {
 protected:
  static constexpr DWORD kPipeBuffer = 4096;
  static constexpr DWORD kLarge = 1 << 20;  // far more than the pipe holds

  void SetUp() override {
    static int serial = 0;
    const std::wstring name = L"\\\\.\\pipe\\tavolix-write-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    reader_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, kPipeBuffer,
                               0, nullptr);
    ASSERT_NE(reader_, INVALID_HANDLE_VALUE) << GetLastError();
    writer_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(writer_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (writer_ != INVALID_HANDLE_VALUE) CloseHandle(writer_);
    if (reader_ != INVALID_HANDLE_VALUE) CloseHandle(reader_);
  }

  // Reads exactly size bytes from the reading end; false if the pipe ends first.
  bool ReadAll(std::vector<uint8_t>& into, DWORD size) {
    into.assign(size, 0);
    DWORD done = 0;
    while (done < size) {
      DWORD got = 0;
      if (!ReadFile(reader_, into.data() + done, size - done, &got, nullptr) || got == 0) {
        return false;
      }
      done += got;
    }
    return true;
  }

  HANDLE reader_ = INVALID_HANDLE_VALUE;
  HANDLE writer_ = INVALID_HANDLE_VALUE;
};

TEST_F(OverlappedWrite, SmallWriteGoesOutWhole) {
  const std::vector<uint8_t> report = {0x02, 0x01, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(WriteWithTimeout(writer_, report.data(), static_cast<DWORD>(report.size()), 1000),
            WriteOutcome::Written);
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadAll(got, static_cast<DWORD>(report.size())));
  EXPECT_EQ(got, report);
}

// Nobody reads: the transfer is cancelled at the time-out, and it is safe to
// free the data once the call returns.
TEST_F(OverlappedWrite, StalledWriteIsCancelledAtTheTimeout) {
  auto data = std::make_unique<std::vector<uint8_t>>(kLarge, uint8_t{0x5A});
  SetLastError(0);
  EXPECT_EQ(WriteWithTimeout(writer_, data->data(), kLarge, 50), WriteOutcome::TimedOut);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  data.reset();

  // The handle stays usable for the next transfer.
  std::vector<uint8_t> drain(kPipeBuffer * 4);
  std::thread reader([&] {
    DWORD got = 0;
    while (ReadFile(reader_, drain.data(), static_cast<DWORD>(drain.size()), &got, nullptr) &&
           got > 0) {
    }
  });
  const uint8_t next[3] = {1, 2, 3};
  EXPECT_EQ(WriteWithTimeout(writer_, next, sizeof next, 5000), WriteOutcome::Written);
  CloseHandle(writer_);  // ends the reader's loop
  writer_ = INVALID_HANDLE_VALUE;
  reader.join();
}

// A time-out of 0 waits as long as the transfer takes.
TEST_F(OverlappedWrite, ZeroTimeoutWaitsForTheReader) {
  const std::vector<uint8_t> data(kLarge, uint8_t{0xA5});
  std::vector<uint8_t> got;
  bool readAll = false;
  std::thread reader([&] {
    Sleep(100);
    readAll = ReadAll(got, kLarge);
  });
  EXPECT_EQ(WriteWithTimeout(writer_, data.data(), kLarge, 0), WriteOutcome::Written);
  reader.join();
  EXPECT_TRUE(readAll);
  EXPECT_EQ(got, data);
}

TEST_F(OverlappedWrite, RefusedWriteFails) {
  const uint8_t byte = 0;
  // The reading end was not opened for writing.
  EXPECT_EQ(WriteWithTimeout(reader_, &byte, 1, 100), WriteOutcome::Failed);
  // The other end has gone.
  CloseHandle(reader_);
  reader_ = INVALID_HANDLE_VALUE;
  EXPECT_EQ(WriteWithTimeout(writer_, &byte, 1, 100), WriteOutcome::Failed);
}

}  // namespace
