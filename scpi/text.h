// Small text helpers of the command language: ASCII character classes, and
// the forms in which text from outside (paths, serial numbers, the system's
// reasons) goes into an answer without breaking its syntax. Case-blind
// comparison, paths and quoting in messages are protocol/plain_text.h's.
#pragma once

#include <string>
#include <string_view>

namespace scpi {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// String response data: "text" with every " doubled; control bytes (which
// would end or break the answer line) become spaces.
std::string QuotedString(std::string_view text);

// A field of *IDN?: printable ASCII without "," or ";", which separate
// fields and answers; any other byte becomes "_".
std::string IdnField(std::string_view text);

}  // namespace scpi
