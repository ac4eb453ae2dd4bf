// The small text forms every layer reads and writes alike: ASCII case
// folding and the one comparison of switch paths, how a message quotes what
// was written, and whole numbers written in decimal digits. Plain C++, with
// no locale: the same bytes give the same answer everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Equal when folding a-z to A-Z only.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whole-text comparison of two UTF-8 switch paths that folds only the letters
// A-Z and a-z (Windows names its paths without regard to case; the bytes of
// a character beyond ASCII are never ASCII letters). Every layer compares
// paths with this one.
inline bool SamePath(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase(a, b);
}

// 'text': how messages quote what was written or what a switch reported.
// Single quotes, so a quoted text can stand inside an SCPI string answer,
// where " would be doubled.
std::string Quoted(std::string_view text);

// ---- Whole numbers in decimal digits ------------------------------------------

// The value of `digits` (each 0-9, as the caller has checked), or `limit`
// when it is larger.
uint64_t DigitsValue(std::string_view digits, uint64_t limit);

// A whole number written in decimal digits alone (no sign, space, point or
// exponent; leading zeros allowed) and at most `max`; nullopt otherwise.
std::optional<uint64_t> ParseDigits(std::string_view text, uint64_t max);

}  // namespace protocol
