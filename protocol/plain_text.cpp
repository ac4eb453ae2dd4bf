/*
 * Locale-free text helpers: ASCII case-folding comparison, single-quote wrapping and decimal
 * reading. DigitsValue clamps to a limit and ParseDigits rejects bad input, and both share
 * ReadDigits' overflow-safe loop.
 */
#include "protocol/plain_text.h"

namespace protocol {

namespace {

constexpr char UpperAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads `digits` (each 0-9) into value; false, at the first digit that would
// take it beyond max, when it does not fit.
bool ReadDigits(std::string_view digits, uint64_t max, uint64_t& value) {
  value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // Stops before value * 10 + digit could pass max: with max 255 and value 25, digit 6 fails
    // because 25 > (255 - 6) / 10 = 24, while digit 5 passes and gives 255.
    if (digit > max || value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiLetter(a[i]) != UpperAsciiLetter(b[i])) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

uint64_t DigitsValue(std::string_view digits, uint64_t limit) {
  uint64_t value = 0;
  // Saturates rather than failing: "999" with limit 255 gives 255.
  return ReadDigits(digits, limit, value) ? value : limit;
}

std::optional<uint64_t> ParseDigits(std::string_view text, uint64_t max) {
  // ReadDigits would read empty text as 0, so it is refused here.
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!IsAsciiDigit(c)) return std::nullopt;
  }
  uint64_t value = 0;
  if (!ReadDigits(text, max, value)) return std::nullopt;
  return value;
}

}  // namespace protocol
