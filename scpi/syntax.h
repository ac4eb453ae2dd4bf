// Reading one line of a session: program message units of IEEE 488.2, each
// a header and its parameters, separated by ";". Only syntax here; what a
// header means is the command table's business (commands.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/errors.h"

namespace scpi {

// Mnemonics (header nodes) are at most this long.
constexpr size_t kMaxMnemonic = 12;

// One node of a header as written: "SOUR1" is base "SOUR" with suffix 1.
struct Node {
  std::string_view text;
  std::string_view base;
  int64_t suffix = -1;  // -1 when none
};

struct Header {
  bool common = false;    // "*IDN?": one node, the mnemonic after "*"
  bool absolute = false;  // began with ":", so it is read from the root
  bool query = false;
  std::vector<Node> nodes;
};

// Decimal numeric data, kept as written so it can be rounded exactly:
// [-]whole.fraction x 10^exponent.
struct Decimal {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
  int64_t exponent = 0;

  // The value times 10^extraExponent, rounded half up (towards +infinity);
  // magnitudes beyond 10^15 come out as +-10^15.
  int64_t RoundHalfUp(int64_t extraExponent = 0) const;
};
constexpr int64_t kSaturated = 1'000'000'000'000'000;

// A channel or a range "first:last" of a channel list; numbers beyond 10^9
// come out as 10^9.
struct ChannelRange {
  int64_t first = 0;
  int64_t last = 0;
};

struct Param {
  enum class Kind { Number, Characters, String, Channels };
  Kind kind = Kind::Number;
  std::string_view written;            // the parameter as written
  Decimal number;                      // Number
  std::string_view suffix;             // Number: its unit, empty when none
  std::string text;                    // Characters as written; String with its quotes undone
  std::vector<ChannelRange> channels;  // Channels, in the order written
};

struct SyntaxError {
  Error error = Error::Syntax;
  std::string detail;
};

class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  // White space is every byte up to 0x20 (NUL and LF never reach here) and 0x7F.
  void SkipSpace();
  bool AtEnd() const { return pos_ >= line_.size(); }
  char Peek() const { return AtEnd() ? '\0' : line_[pos_]; }

  // At the start of a unit (white space skipped): its header, which must be
  // followed by white space, ";" or the end of the line.
  std::optional<SyntaxError> ReadHeader(Header& header);
  // The parameters after a header, up to (not including) the ";" or the end
  // of the line that must follow them.
  std::optional<SyntaxError> ReadParams(std::vector<Param>& params);
  // After ReadParams: true and past the ";" when another unit follows.
  bool NextUnit();

 private:
  std::optional<SyntaxError> ReadParam(Param& param);
  std::optional<SyntaxError> ReadNumber(Param& param);
  std::optional<SyntaxError> ReadString(Param& param);
  std::optional<SyntaxError> ReadChannels(Param& param);
  std::string_view ReadWhile(bool (*accept)(char));
  // The error for byte c where something else was expected: -101 for a byte
  // the language has no use for, else `error`.
  SyntaxError Unexpected(Error error, const char* expected) const;

  std::string_view line_;
  size_t pos_ = 0;
};

}  // namespace scpi
