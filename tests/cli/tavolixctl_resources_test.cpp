// tavolixctl.exe as Windows sees it: the icon set, the manifest and a version
// block with the project's version, read back from the built file.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/version.h"

namespace {

// Adjacent literals join into one wide literal, so the narrow file name from res/version.h can be
// passed to the wide API calls below, which use the name as given.
constexpr wchar_t kProgram[] = L"" TAVOLIXCTL_FILE_NAME;
constexpr int kIconId = 131;  // IDI_APP

std::wstring Wide(const char* text) {
  std::wstring wide;
  // Each byte is widened on its own, through unsigned char, so a byte above 0x7F such as 0xE9
  // becomes U+00E9 instead of sign-extending; this holds for single-byte text only.
  for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return wide;
}

class Resources : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    // A size of zero means there is no version block or the file could not be read, and it stops
    // the fixture before any test reads version_.
    const DWORD size = GetFileVersionInfoSizeW(kProgram, &ignored);
    ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
    version_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, version_.data()));
    // Loaded as a data file and image resource, the executable is mapped for the resource calls
    // without any of its code running.
    module_ = LoadLibraryExW(kProgram, nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    // SetUp can stop at an earlier ASSERT before module_ is set, so the handle is freed only when
    // it exists.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  std::wstring VersionString(const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A missing key and an empty value both return the marker text, which then fails the caller's
    // comparison with a readable value.
    if (!VerQueryValueW(version_.data(), key.c_str(), &value, &length) || length == 0) {
      return L"<missing>";
    }
    // For string values the reported length counts characters including the terminating null, so
    // "1.2" arrives as 4 and the string keeps 3.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
  }

  std::vector<unsigned char> version_;
  HMODULE module_ = nullptr;
};

TEST_F(Resources, VersionBlockCarriesTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  // The root query returns the fixed-size block; its length is checked before the cast so every
  // field read lies inside it.
  ASSERT_TRUE(VerQueryValueW(version_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The four version parts are packed two per DWORD, the first of each pair in the high word.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TAVOLIX_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TAVOLIX_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), TAVOLIX_VERSION_PATCH);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), TAVOLIX_VERSION_TWEAK);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const struct {
    const wchar_t* name;
    std::wstring value;
  } strings[] = {
      {L"FileVersion", Wide(TAVOLIX_VERSION_STRING)},
      {L"ProductVersion", Wide(TAVOLIX_VERSION_STRING)},
      {L"ProductName", Wide(TAVOLIX_PRODUCT_NAME)},
      {L"CompanyName", Wide(TAVOLIX_COMPANY_NAME)},
      {L"LegalCopyright", Wide(TAVOLIX_LEGAL_NOTICE)},
      {L"OriginalFilename", kProgram},
      {L"FileDescription", L"Tavolix command line"},
  };
  for (const auto& s : strings) {
    // The names are plain ASCII, so copying each wide character into a char gives a readable trace
    // label.
    SCOPED_TRACE(testing::Message() << std::string(s.name, s.name + wcslen(s.name)));
    EXPECT_TRUE(VersionString(s.name) == s.value);
  }
}

// One icon group with every size of the icon set.
TEST_F(Resources, IconGroupHoldsEverySize) {
  HRSRC group =
      FindResourceW(module_, MAKEINTRESOURCEW(kIconId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  // A group icon resource starts with three WORDs: a reserved one, the resource type and the image
  // count.
  const auto* header = static_cast<const WORD*>(LockResource(LoadResource(module_, group)));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header[1], 1);  // type: icon
  EXPECT_EQ(header[2], 6);  // 16, 32, 48, 64, 128 and 256 pixels
  // LoadImageW picks the best image for each requested size; the three smallest are loaded to show
  // the group resolves, and each icon is destroyed afterwards.
  for (int size : {16, 32, 48}) {
    HANDLE icon = LoadImageW(module_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST_F(Resources, ManifestAsksForNoElevation) {
  HRSRC manifest =
      FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  // The manifest data is not null-terminated, so its length comes from SizeofResource.
  const char* text = static_cast<const char*>(LockResource(LoadResource(module_, manifest)));
  const std::string xml(text, SizeofResource(module_, manifest));
  EXPECT_NE(xml.find("level=\"asInvoker\""), std::string::npos) << xml;
  // Literal concatenation puts the project's version string inside the searched attribute.
  EXPECT_NE(xml.find("version=\"" TAVOLIX_VERSION_STRING "\""), std::string::npos) << xml;
}

}  // namespace
