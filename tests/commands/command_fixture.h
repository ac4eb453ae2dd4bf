// Command tests run on the dialog fixture, with the command table and a
// helper for report bytes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/command_table.h"
#include "tests/support/dialog_test.h"

using CommandTest = DialogTest;
using Bytes = std::vector<uint8_t>;

// `fields` followed by zeros up to `length` bytes.
inline Bytes Padded(Bytes fields, size_t length) {
  Bytes bytes = std::move(fields);
  bytes.resize(length, 0);
  return bytes;
}
