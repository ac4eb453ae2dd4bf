// A small JSON writer for the command line's output: objects, arrays,
// strings, numbers and booleans, written as they come, on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

class JsonWriter {
 public:
  // Containers; a key is given inside objects, none inside arrays.
  JsonWriter& BeginObject(std::string_view key = {});
  JsonWriter& EndObject();
  JsonWriter& BeginArray(std::string_view key = {});
  JsonWriter& EndArray();

  JsonWriter& String(std::string_view key, std::string_view value);
  JsonWriter& Int(std::string_view key, int64_t value);
  // Written with up to two decimals, enough for frequencies.
  JsonWriter& Number(std::string_view key, double value);
  JsonWriter& Bool(std::string_view key, bool value);

  const std::string& Text() const { return text_; }

  // value as a JSON string literal. Bytes that are not UTF-8 become U+FFFD,
  // so the output is always valid JSON.
  static std::string Quote(std::string_view value);

 private:
  void Key(std::string_view key);
  std::string text_;
  bool first_ = true;  // nothing written yet in the current container
};

}  // namespace cli
