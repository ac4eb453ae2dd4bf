// The PATH edits of tavolixctl.exe's --add-to-path and --remove-from-path:
// the entries as text, then a PATH value in the registry (a key of the
// test's own under HKEY_CURRENT_USER, far longer than 1024 characters).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "cli/windows_path.h"

namespace {

// The folder that every test here adds or removes. The cases below treat an entry as naming it
// whatever its case, trailing backslashes or surrounding quotes.
constexpr wchar_t kFolder[] = L"C:\\Program Files\\Tavolix";

struct EditCase {
  const wchar_t* path;
  const wchar_t* expected;
};

// Copies each wchar_t into a char by truncation. It only labels a failed case in the test output,
// and every case text here is ASCII.
std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

TEST(PathWithFolderTest, AppendsTheFolderOnceLeavingTheOtherEntriesAsTheyAre) {
  // An empty PATH gets the folder with no leading separator. A trailing ';' is reused, not
  // doubled. An empty entry (";;") is kept. "Tavolix2" does not match, because whole entries are
  // compared, not prefixes.
  const EditCase cases[] = {
      {L"", L"C:\\Program Files\\Tavolix"},
      {L"C:\\A;C:\\B", L"C:\\A;C:\\B;C:\\Program Files\\Tavolix"},
      {L"C:\\A;C:\\B;", L"C:\\A;C:\\B;C:\\Program Files\\Tavolix"},
      {L"%SystemRoot%\\system32;;C:\\A",
       L"%SystemRoot%\\system32;;C:\\A;C:\\Program Files\\Tavolix"},
      {L"C:\\Program Files\\Tavolix2", L"C:\\Program Files\\Tavolix2;C:\\Program Files\\Tavolix"},
      // Named already: case, trailing backslashes and quotes set aside.
      {L"C:\\A;C:\\Program Files\\Tavolix;C:\\B", L"C:\\A;C:\\Program Files\\Tavolix;C:\\B"},
      {L"c:\\program files\\TAVOLIX\\\\;C:\\B", L"c:\\program files\\TAVOLIX\\\\;C:\\B"},
      {L"C:\\A;\"C:\\Program Files\\Tavolix\"", L"C:\\A;\"C:\\Program Files\\Tavolix\""},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(cli::PathWithFolder(c.path, kFolder), c.expected) << Narrow(c.path);
  }
}

TEST(PathWithoutFolderTest, TakesOutEveryEntryThatNamesTheFolderAndOneSeparatorEach) {
  // Each matching entry goes with one separator, in any position. When the folder is the only
  // entry the result is empty, and unrelated empty entries survive.
  const EditCase cases[] = {
      {L"C:\\A;C:\\B;C:\\Program Files\\Tavolix", L"C:\\A;C:\\B"},
      {L"C:\\Program Files\\Tavolix;C:\\A", L"C:\\A"},
      {L"C:\\A;C:\\Program Files\\Tavolix;C:\\B", L"C:\\A;C:\\B"},
      {L"C:\\Program Files\\Tavolix", L""},
      {L"C:\\A;c:\\program files\\tavolix\\;\"C:\\Program Files\\Tavolix\";C:\\B", L"C:\\A;C:\\B"},
      {L"C:\\A;;C:\\Program Files\\Tavolix2", L"C:\\A;;C:\\Program Files\\Tavolix2"},
      {L"", L""},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(cli::PathWithoutFolder(c.path, kFolder), c.expected) << Narrow(c.path);
  }
}

class PathValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the key name keeps concurrent runs from sharing a key. A failed ASSERT
    // here stops the test before any edit runs.
    key_ = L"Software\\Tavolix path test " + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &handle_, nullptr),
              ERROR_SUCCESS);
    // The code under test opens the key itself through where_. handle_ is only for the fixture's
    // own writes and reads.
    where_ = {HKEY_CURRENT_USER, key_.c_str(), L"Path"};
  }
  void TearDown() override {
    // RegDeleteKeyW removes only a key with no subkeys, which holds because the tests create none.
    RegCloseKey(handle_);
    RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
  }

  void Write(DWORD type, const std::wstring& text) {
    // The byte count includes the terminating null. For example, L"C:\\A" is 4 characters plus 1,
    // giving 10 bytes.
    ASSERT_EQ(RegSetValueExW(handle_, L"Path", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // The value's text, after its type.
  std::wstring Read(DWORD& type) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(handle_, L"Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // size is in bytes, so it is turned into wchar_t units with one spare, zero-filled unit. That
    // keeps the text terminated even if the stored data lacks a null: 10 bytes give 5 + 1 = 6
    // elements.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1);
    EXPECT_EQ(RegQueryValueExW(handle_, L"Path", nullptr, &type,
                               reinterpret_cast<BYTE*>(text.data()), &size),
              ERROR_SUCCESS);
    // Building the string from data() stops at the first null, which drops the stored terminator.
    return std::wstring(text.data());
  }

  std::wstring key_;
  HKEY handle_ = nullptr;
  cli::PathValue where_{};
};

TEST_F(PathValueTest, AddsAndRemovesTheFolderOnALongValueKeepingItsTypeAndText) {
  std::wstring before = L"%SystemRoot%\\system32;%SystemRoot%";
  // Entries are appended until the value reaches at least 5000 characters, well past 1024.
  for (int i = 0; before.size() < 5000; ++i)
    before += L";C:\\Tools\\Bench tool " + std::to_wstring(i);
  Write(REG_EXPAND_SZ, before);

  cli::PathEdit edit = cli::AddToPath(where_, kFolder);
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(edit.changed);
  DWORD type = 0;
  // The text is compared literally, so %SystemRoot% must come back unexpanded and the type must
  // stay REG_EXPAND_SZ.
  EXPECT_TRUE(Read(type) == before + L";" + kFolder);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));

  // A second add finds the folder already there. It reports no change and no error.
  edit = cli::AddToPath(where_, kFolder);
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(edit.changed);

  edit = cli::RemoveFromPath(where_, kFolder);
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(edit.changed);
  // Removing restores the original text exactly, so on this value the add and the remove undo each
  // other.
  EXPECT_TRUE(Read(type) == before);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));

  edit = cli::RemoveFromPath(where_, kFolder);
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(edit.changed);
}

TEST_F(PathValueTest, KeepsAPlainStringValuePlain) {
  Write(REG_SZ, L"C:\\A");
  EXPECT_TRUE(cli::AddToPath(where_, kFolder).changed);
  DWORD type = 0;
  EXPECT_TRUE(Read(type) == std::wstring(L"C:\\A;") + kFolder);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST_F(PathValueTest, MakesAMissingValue) {
  // With the key present but no Path value, removing changes nothing. The add that follows creates
  // the value as REG_EXPAND_SZ holding only the folder.
  EXPECT_FALSE(cli::RemoveFromPath(where_, kFolder).changed);
  EXPECT_TRUE(cli::AddToPath(where_, kFolder).changed);
  DWORD type = 0;
  EXPECT_TRUE(Read(type) == kFolder);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
}

TEST_F(PathValueTest, LeavesAValueThatIsNoTextAlone) {
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExW(handle_, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  const cli::PathEdit edit = cli::AddToPath(where_, kFolder);
  // A REG_DWORD value is refused with ERROR_INVALID_DATA. The read-back below confirms that both
  // its type and its number 7 are untouched.
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(edit.changed);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(
      RegQueryValueExW(handle_, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, number);
}

TEST(PathValueErrorTest, SaysTheSystemsReasonForAKeyThatIsNotThere) {
  const cli::PathValue nowhere{HKEY_CURRENT_USER, L"Software\\Tavolix path test no such key",
                               L"Path"};
  const cli::PathEdit edit = cli::AddToPath(nowhere, kFolder);
  // The missing key is not created. The edit reports the system's ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(edit.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(edit.changed);
}

}  // namespace
