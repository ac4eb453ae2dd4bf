// ui::ScanInt against an independent reference: the C library's strtoll over
// the first 63 characters, saturated to 32 bits. The first input byte picks
// how the rest becomes text: Latin-1 bytes (digits, signs and white space
// are likely) or raw UTF-16 code units (any character, lone surrogates too).
#include <QString>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "int_scanner.h"

namespace {

// The reference: characters outside ASCII become '?', which strtoll takes
// neither as white space nor as a digit or sign, as the scanner must not.
std::optional<int32_t> Reference(const QString& text) {
  std::string ascii;
  const QString head = text.left(ui::kMaxScannedChars);
  for (QChar c : head) {
    const char16_t u = c.unicode();
    if (u == 0) break;   // strtoll stops at the terminator
    ascii.push_back(u < 0x80 ? static_cast<char>(u) : '?');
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
  if (size == 0) return 0;
  QString text;
  if (data[0] & 1) {
    const size_t units = (size - 1) / 2;
    text.resize(static_cast<qsizetype>(units));
    for (size_t i = 0; i < units; ++i) {
      text[static_cast<qsizetype>(i)] =
          QChar(static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
    }
  } else {
    text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));
  }
  const std::optional<int32_t> scanned = ui::ScanInt(text);
  const std::optional<int32_t> expected = Reference(text);
  if (scanned != expected) __builtin_trap();
  return 0;
}
