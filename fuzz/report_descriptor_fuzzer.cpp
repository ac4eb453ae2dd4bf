// The report descriptor parser on any bytes: it must not read past the
// descriptor (ASan sees the exact-size copy), and its answers must agree:
// success without a fault and failure with one, all lengths 0 on failure,
// and the same answer with and without the optional outputs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "hid/linux/report_descriptor.h"

namespace {
void Require(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so a read one byte too far is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const uint8_t* descriptor = size == 0 ? nullptr : copy.get();

  ReportLengths lengths{0x1111, 0x2222, 0x3333};  // must all be overwritten
  DescriptorFault fault = DescriptorFault::None;
  const bool parsed = ParseReportDescriptor(descriptor, size, &lengths, &fault);

  Require(parsed == (fault == DescriptorFault::None));
  if (!parsed) {
    Require(lengths.input == 0 && lengths.output == 0 && lengths.feature == 0);
  }
  if (size == 0) Require(fault == DescriptorFault::Empty);
  if (size > kMaxReportDescriptorSize) Require(fault == DescriptorFault::TooLarge);

  // The optional outputs change nothing.
  ReportLengths again{};
  Require(ParseReportDescriptor(descriptor, size, &again, nullptr) == parsed);
  Require(again.input == lengths.input && again.output == lengths.output &&
          again.feature == lengths.feature);
  DescriptorFault faultOnly = DescriptorFault::None;
  Require(ParseReportDescriptor(descriptor, size, nullptr, &faultOnly) == parsed);
  Require(faultOnly == fault);
  return 0;
}
