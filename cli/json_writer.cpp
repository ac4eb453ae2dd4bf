/*
 * Builds a JSON text on one line by appending each call's piece to text_, with first_ telling
 * whether a comma is due before the next element. Begin calls set first_ so their first member
 * gets no comma, while End calls and every value clear it, so the caller must open and close
 * containers in nesting order.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

#include "control/switch_access.h"

namespace cli {

std::string JsonWriter::Quote(std::string_view value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // A length of 0 marks a byte that starts no valid sequence, and that byte alone becomes
    // U+FFFD; a longer sequence is copied whole.
    const size_t length = control::Utf8SequenceLength(value.substr(i));
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(value.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonWriter::Key(std::string_view key) {
  // An empty key writes no name, as inside arrays.
  if (!first_) text_ += ',';
  first_ = false;
  if (!key.empty()) {
    text_ += Quote(key);
    text_ += ':';
  }
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
  Key(key);
  text_ += '{';
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  text_ += '}';
  // A closed container counts as a value of its parent, so a sibling after it gets a comma.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
  Key(key);
  text_ += '[';
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  text_ += ']';
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  text_ += Quote(value);
  return *this;
}

JsonWriter& JsonWriter::Int(std::string_view key, int64_t value) {
  Key(key);
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, double value) {
  Key(key);
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  // Hundredths as an integer, so no locale can turn the point into a comma.
  const long long hundredths = std::llround(value * 100.0);
  // The magnitude is negated in unsigned arithmetic, so even the lowest long long has one. 0.125
  // becomes 12.5 hundredths, rounds away from zero to 13, and is written 0.13; -0.004 rounds to 0
  // and is written 0.00, without a sign.
  const unsigned long long magnitude = hundredths < 0
                                           ? 0ULL - static_cast<unsigned long long>(hundredths)
                                           : static_cast<unsigned long long>(hundredths);
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", hundredths < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

}  // namespace cli
