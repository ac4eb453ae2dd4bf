#include "ui/int_scanner.h"

#include <limits>

namespace ui {

namespace {
bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<int32_t> ScanInt(std::string_view text) {
  // Scanning only ever passes ASCII (blanks, sign, digits), where one byte is
  // one character, and stops at anything else: so the first 63 bytes hold
  // every character the scan can reach within 63 characters.
  const std::string_view head = text.substr(0, kMaxScannedChars);
  size_t i = 0;
  const size_t n = head.size();
  while (i < n && IsScanSpace(head[i])) ++i;

  bool negative = false;
  if (i < n && (head[i] == '+' || head[i] == '-')) {
    negative = head[i] == '-';
    ++i;
  }
  if (i >= n || !IsDigit(head[i])) return std::nullopt;

  // Accumulate as a magnitude, stopping growth once past the 32-bit range.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < n && IsDigit(head[i]); ++i) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (head[i] - '0');
  }
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                               : static_cast<int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

}  // namespace ui
