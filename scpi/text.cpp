/*
 * Makes outside text fit into an answer line, either as a quoted string or as an *IDN? field.
 */
#include "scpi/text.h"

namespace scpi {

std::string QuotedString(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Keeps LF out of the answer line.
    if (byte < 0x20 || byte == 0x7F) {
      quoted += ' ';
    } else {
      if (c == '"') quoted += '"';
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string IdnField(std::string_view text) {
  std::string field;
  field.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "a,b c" gives "a_b_c".
    field += (byte > 0x20 && byte < 0x7F && c != ',' && c != ';') ? c : '_';
  }
  return field;
}

}  // namespace scpi
