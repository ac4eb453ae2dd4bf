// Reads an integer from a text field the way "%d" scanning does: at most 63
// characters are looked at, leading white space skipped, an optional sign,
// decimal digits; whatever follows the digits is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

constexpr int kMaxScannedChars = 63;

// The number in UTF-8 text, or nullopt when no digit can be read. Values
// beyond 32 bits saturate at INT32_MIN / INT32_MAX instead of wrapping, so
// range checks reject them.
std::optional<int32_t> ScanInt(std::string_view text);

}  // namespace ui
