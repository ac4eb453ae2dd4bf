// ui::ScanInt against an independent reference: the C library's strtoll over
// the first 63 characters, saturated to 32 bits. The input is the field's
// text as UTF-8 bytes, valid or not.
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ui/int_scanner.h"

namespace {

// Length of the UTF-8 character starting with this byte; a byte that cannot
// start one counts as a character of its own.
size_t CharLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The reference: counts characters, not bytes; characters outside ASCII
// become '?', which strtoll takes neither as white space nor as a digit or
// sign, as the scanner must not.
std::optional<int32_t> Reference(std::string_view text) {
  std::string ascii;
  size_t i = 0;
  for (int chars = 0; chars < ui::kMaxScannedChars && i < text.size(); ++chars) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) break;  // strtoll stops at the terminator
    ascii.push_back(lead < 0x80 ? static_cast<char>(lead) : '?');
    i += CharLength(lead);
  }
  const char* begin = ascii.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return std::nullopt;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> scanned = ui::ScanInt(text);
  const std::optional<int32_t> expected = Reference(text);
  if (scanned != expected) __builtin_trap();
  return 0;
}
