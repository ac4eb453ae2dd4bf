#include "int_scanner.h"

#include <limits>

namespace ui {

namespace {
bool IsScanSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

std::optional<int32_t> ScanInt(const QString& text) {
  const QString head = text.left(kMaxScannedChars);
  qsizetype i = 0;
  const qsizetype n = head.size();
  while (i < n && IsScanSpace(head[i].unicode())) ++i;

  bool negative = false;
  if (i < n && (head[i] == u'+' || head[i] == u'-')) {
    negative = head[i] == u'-';
    ++i;
  }
  if (i >= n || !IsDigit(head[i].unicode())) return std::nullopt;

  // Accumulate as a magnitude, stopping growth once past the 32-bit range.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < n && IsDigit(head[i].unicode()); ++i) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (head[i].unicode() - u'0');
  }
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                               : static_cast<int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

}  // namespace ui
