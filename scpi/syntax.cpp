/*
 * Reads one line unit by unit: ReadHeader takes the header, ReadParams the parameters after it,
 * and NextUnit steps past the ';' to the next unit, all by moving one position through the line.
 * Node texts, Decimal digits and Param.written are views into the line, so the line must outlive
 * them. Each reader returns a SyntaxError and stops where reading stopped, and
 * Decimal::RoundHalfUp turns the digits kept as written into a rounded integer.
 */
#include "scpi/syntax.h"

#include <algorithm>
#include <string>

#include "protocol/plain_text.h"
#include "scpi/text.h"

namespace scpi {

namespace {

// Exponents saturate here, which keeps the point arithmetic in RoundHalfUp small.
constexpr int64_t kMaxExponent = 1'000'000;
constexpr int64_t kMaxChannel = 1'000'000'000;

// LF is not white space, and 0x7F is.
bool IsSpace(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte <= 0x20 && c != '\n') || byte == 0x7F;
}
bool IsMnemonicChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }
bool IsDigitChar(char c) { return IsDigit(c); }
bool IsAlphaChar(char c) { return IsAlpha(c); }

// Bytes that have a part in the syntax; others are invalid wherever they stand.
bool IsLanguageChar(char c) {
  if (IsMnemonicChar(c)) return true;
  switch (c) {
    case '*':
    case ':':
    case '?':
    case ';':
    case ',':
    case '(':
    case ')':
    case '@':
    case '"':
    case '\'':
    case '#':
    case '+':
    case '-':
    case '.': return true;
    default: return false;
  }
}

// Digits as a number, stopping at `limit`.
int64_t DigitsValue(std::string_view digits, int64_t limit) {
  return static_cast<int64_t>(protocol::DigitsValue(digits, static_cast<uint64_t>(limit)));
}

}  // namespace

int64_t Decimal::RoundHalfUp(int64_t extraExponent) const {
  // The digits of whole and fraction as one string D; the value's integer
  // part is D[0, point) with point = |whole| + exponent.
  const auto size = static_cast<int64_t>(whole.size() + fraction.size());
  // Positions outside D read as 0, so a point before the first digit or past the last needs no
  // special case.
  const auto digit = [&](int64_t i) -> int {
    if (i < 0 || i >= size) return 0;
    const auto u = static_cast<size_t>(i);
    return (u < whole.size() ? whole[u] : fraction[u - whole.size()]) - '0';
  };
  int64_t first = 0;
  while (first < size && digit(first) == 0) ++first;
  // All zeros give 0, whatever the sign or exponent.
  if (first == size) return 0;
  const int64_t point = static_cast<int64_t>(whole.size()) + exponent + extraExponent;
  // More than 15 integer digits means a magnitude of at least 10^15: "1" with exponent 15 has
  // point 16 and first 0.
  if (point - first > 15) return negative ? -kSaturated : kSaturated;

  int64_t magnitude = 0;
  // Worked: "12.345" with extraExponent 1 has point 3, magnitude 123 and round digit 4, so it
  // gives 123.
  for (int64_t i = first; i < point; ++i) magnitude = magnitude * 10 + digit(i);
  const int roundDigit = digit(point);
  bool restNonZero = false;
  for (int64_t i = std::max(point + 1, first); i < size && !restNonZero; ++i) {
    restNonZero = digit(i) != 0;
  }
  // Half up: 2.5 gives 3, -2.5 gives -2.
  const bool up = negative ? (roundDigit > 5 || (roundDigit == 5 && restNonZero)) : roundDigit >= 5;
  if (up) ++magnitude;
  return negative ? -magnitude : magnitude;
}

void LineReader::SkipSpace() {
  while (!AtEnd() && IsSpace(line_[pos_])) ++pos_;
}

// Returns the accepted bytes as a view into the line (possibly empty) and leaves pos_ past them.
std::string_view LineReader::ReadWhile(bool (*accept)(char)) {
  const size_t start = pos_;
  while (!AtEnd() && accept(line_[pos_])) ++pos_;
  return line_.substr(start, pos_ - start);
}

// The excerpt quoted is at most 12 bytes from the current position.
SyntaxError LineReader::Unexpected(Error error, const char* expected) const {
  if (AtEnd()) return {error, std::string(expected) + " is missing at the end of the line"};
  const char c = line_[pos_];
  if (!IsLanguageChar(c) && !IsSpace(c)) {
    return {Error::InvalidCharacter,
            protocol::Quoted(std::string_view(&c, 1)) + " where " + expected + " belongs"};
  }
  return {error,
          std::string(expected) + " expected at " + protocol::Quoted(line_.substr(pos_, 12))};
}

// '*' makes one common node whose digits stay in its base, ':' marks the header absolute, and
// further nodes follow each ':'.
std::optional<SyntaxError> LineReader::ReadHeader(Header& header) {
  header.common = false;
  header.absolute = false;
  header.query = false;
  header.nodes.clear();
  const size_t start = pos_;

  if (Peek() == '*') {
    ++pos_;
    header.common = true;
  } else if (Peek() == ':') {
    ++pos_;
    header.absolute = true;
  }
  while (true) {
    // Every node begins with a letter, so a node is never all digits.
    if (!IsAlpha(Peek())) return Unexpected(Error::Syntax, "a mnemonic");
    const std::string_view text = ReadWhile(IsMnemonicChar);
    if (text.size() > kMaxMnemonic) {
      return SyntaxError{Error::MnemonicTooLong, protocol::Quoted(text) + " has " +
                                                     std::to_string(text.size()) + " characters"};
    }
    Node node{text, text, -1};
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[text.size() - 1 - digits])) ++digits;
    if (digits > 0 && !header.common) {
      node.base = text.substr(0, text.size() - digits);
      node.suffix = DigitsValue(text.substr(text.size() - digits), kMaxChannel);
    }
    header.nodes.push_back(node);
    // A common header stops after one node, so "*A:B" fails below with InvalidSeparator.
    if (header.common || Peek() != ':') break;
    ++pos_;
  }
  if (Peek() == '?') {
    ++pos_;
    header.query = true;
  }
  // Parameters must be set off by white space, so "VOLT5,6" cannot run into its header.
  if (AtEnd() || IsSpace(Peek()) || Peek() == ';') return std::nullopt;
  const std::string written(line_.substr(start, pos_ - start));
  if (!IsLanguageChar(Peek())) {
    return SyntaxError{
        Error::InvalidCharacter,
        protocol::Quoted(line_.substr(pos_, 1)) + " after the header " + protocol::Quoted(written)};
  }
  return SyntaxError{Error::InvalidSeparator,
                     "white space or ';' must follow the header " + protocol::Quoted(written)};
}

// A header with nothing after it but ';' or the end gives an empty list.
std::optional<SyntaxError> LineReader::ReadParams(std::vector<Param>& params) {
  params.clear();
  SkipSpace();
  if (AtEnd() || Peek() == ';') return std::nullopt;
  while (true) {
    params.emplace_back();
    if (auto error = ReadParam(params.back())) return error;
    SkipSpace();
    if (AtEnd() || Peek() == ';') return std::nullopt;
    // A ',' followed by ';' reaches ReadParam, which reports the missing parameter.
    if (Peek() != ',') return Unexpected(Error::InvalidSeparator, "',' or ';'");
    ++pos_;
    SkipSpace();
  }
}

// ReadParams stops only at ';' or the end, so false here means the line is done.
bool LineReader::NextUnit() {
  if (Peek() != ';') return false;
  ++pos_;
  return true;
}

// The first byte picks the reader, and written is set even when reading failed.
std::optional<SyntaxError> LineReader::ReadParam(Param& param) {
  const size_t start = pos_;
  std::optional<SyntaxError> error;
  const char c = Peek();
  if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
    error = ReadNumber(param);
  } else if (IsAlpha(c)) {
    param.kind = Param::Kind::Characters;
    param.text = ReadWhile(IsMnemonicChar);
  } else if (c == '"' || c == '\'') {
    error = ReadString(param);
  } else if (c == '(') {
    error = ReadChannels(param);
  } else if (c == '#') {
    error = SyntaxError{Error::DataType, "block and non-decimal data are not taken"};
  } else {
    error = Unexpected(Error::Syntax, "a parameter");
  }
  param.written = line_.substr(start, pos_ - start);
  return error;
}

// A sign alone or "." alone has no digit and fails, while ".5" and "5." are taken.
std::optional<SyntaxError> LineReader::ReadNumber(Param& param) {
  param.kind = Param::Kind::Number;
  Decimal& number = param.number;
  if (Peek() == '+' || Peek() == '-') {
    number.negative = Peek() == '-';
    ++pos_;
  }
  number.whole = ReadWhile(IsDigitChar);
  if (Peek() == '.') {
    ++pos_;
    number.fraction = ReadWhile(IsDigitChar);
  }
  if (number.whole.empty() && number.fraction.empty()) {
    return Unexpected(Error::Syntax, "a digit");
  }
  // An exponent only when digits follow the E; otherwise the E begins a unit.
  if (Peek() == 'E' || Peek() == 'e') {
    // The look-ahead leaves pos_ alone until a digit is seen: "2e3" has exponent 3, while "2eV"
    // keeps "eV" for the unit.
    size_t at = pos_ + 1;
    bool negative = false;
    if (at < line_.size() && (line_[at] == '+' || line_[at] == '-')) negative = line_[at++] == '-';
    if (at < line_.size() && IsDigit(line_[at])) {
      pos_ = at;
      const int64_t exponent = DigitsValue(ReadWhile(IsDigitChar), kMaxExponent);
      number.exponent = negative ? -exponent : exponent;
    }
  }
  // The unit may stand after white space ("5 V"); otherwise pos_ goes back so written ends at the
  // number.
  const size_t beforeSpace = pos_;
  SkipSpace();
  if (IsAlpha(Peek())) {
    // Only letters: "5mV" gives "mV".
    param.suffix = ReadWhile(IsAlphaChar);
  } else {
    pos_ = beforeSpace;
  }
  return std::nullopt;
}

// Either quote opens a string, and only the same quote closes it or, when doubled, stands for one:
// 'it''s' gives it's.
std::optional<SyntaxError> LineReader::ReadString(Param& param) {
  param.kind = Param::Kind::String;
  const char quote = line_[pos_++];
  while (true) {
    if (AtEnd()) return SyntaxError{Error::Syntax, "a string is not closed"};
    const char c = line_[pos_++];
    if (c == quote) {
      if (Peek() != quote) return std::nullopt;
      ++pos_;  // a doubled quote stands for one
    }
    param.text += c;
  }
}

// "(@1, 3:5)" gives {1,1} and {3,5}, and "(@)" an empty list; first and last stay in the order
// written.
std::optional<SyntaxError> LineReader::ReadChannels(Param& param) {
  param.kind = Param::Kind::Channels;
  ++pos_;  // (
  if (Peek() != '@') {
    return SyntaxError{Error::DataType,
                       "expression data other than a channel list (@...) is not taken"};
  }
  ++pos_;
  SkipSpace();
  if (Peek() == ')') {
    ++pos_;
    return std::nullopt;
  }
  while (true) {
    // Channel numbers take no sign.
    if (!IsDigit(Peek())) return Unexpected(Error::Syntax, "a channel number");
    ChannelRange range;
    range.first = range.last = DigitsValue(ReadWhile(IsDigitChar), kMaxChannel);
    SkipSpace();
    if (Peek() == ':') {
      ++pos_;
      SkipSpace();
      if (!IsDigit(Peek())) return Unexpected(Error::Syntax, "a channel number");
      range.last = DigitsValue(ReadWhile(IsDigitChar), kMaxChannel);
      SkipSpace();
    }
    param.channels.push_back(range);
    if (Peek() == ')') {
      ++pos_;
      return std::nullopt;
    }
    if (Peek() != ',') return Unexpected(Error::Syntax, "',' or ')' in the channel list");
    ++pos_;
    SkipSpace();
  }
}

}  // namespace scpi
