#include "hid/linux/report_descriptor.h"

#include <array>

namespace {

// Item types of a short item's prefix, bits 2..3.
constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;

// Main item tags (prefix bits 4..7).
constexpr uint8_t kMainInput = 0x8;
constexpr uint8_t kMainOutput = 0x9;
constexpr uint8_t kMainCollection = 0xA;
constexpr uint8_t kMainFeature = 0xB;
constexpr uint8_t kMainEndCollection = 0xC;

// Global item tags that shape report lengths.
constexpr uint8_t kGlobalReportSize = 0x7;
constexpr uint8_t kGlobalReportId = 0x8;
constexpr uint8_t kGlobalReportCount = 0x9;
constexpr uint8_t kGlobalPush = 0xA;
constexpr uint8_t kGlobalPop = 0xB;

// Long item: prefix 0xFE, then data size, long tag, data.
constexpr uint8_t kLongItemPrefix = 0xFE;

constexpr size_t kPushDepth = 16;

// Longest report whose length plus the ID byte fits 16 bits, in bits.
constexpr uint64_t kMaxReportBits = (UINT16_MAX - 1) * uint64_t{8};

enum ReportKind { kInput, kOutput, kFeature, kKindCount };

struct GlobalState {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;
};

struct Reports {
  // Bits declared so far, per kind and report ID.
  std::array<std::array<uint64_t, 256>, kKindCount> bits{};
  std::array<bool, kKindCount> present{};
};

bool Fail(DescriptorFault reason, ReportLengths* out, DescriptorFault* fault) {
  if (out != nullptr) *out = ReportLengths{};
  if (fault != nullptr) *fault = reason;
  return false;
}

uint32_t LittleEndian(const uint8_t* p, size_t n) {
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i) value |= uint32_t{p[i]} << (8 * i);
  return value;
}

uint16_t LongestReport(const Reports& reports, ReportKind kind) {
  if (!reports.present[kind]) return 0;
  uint64_t longest = 0;
  for (uint64_t bits : reports.bits[kind]) {
    if (bits > longest) longest = bits;
  }
  return static_cast<uint16_t>((longest + 7) / 8 + 1);
}

}  // namespace

bool ParseReportDescriptor(const uint8_t* data, size_t size, ReportLengths* out,
                           DescriptorFault* fault) {
  if (data == nullptr || size == 0) return Fail(DescriptorFault::Empty, out, fault);
  if (size > kMaxReportDescriptorSize) return Fail(DescriptorFault::TooLarge, out, fault);

  GlobalState global;
  std::array<GlobalState, kPushDepth> stack{};
  size_t stackDepth = 0;
  size_t collectionDepth = 0;
  Reports reports;

  size_t pos = 0;
  while (pos < size) {
    const uint8_t prefix = data[pos];
    if (prefix == kLongItemPrefix) {
      // Long items carry nothing we use; skip them whole.
      if (size - pos < 3) return Fail(DescriptorFault::TruncatedItem, out, fault);
      const size_t dataSize = data[pos + 1];
      if (size - pos - 3 < dataSize) return Fail(DescriptorFault::TruncatedItem, out, fault);
      pos += 3 + dataSize;
      continue;
    }

    const size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
    const uint8_t type = (prefix >> 2) & 0x3;
    const uint8_t tag = prefix >> 4;
    if (size - pos - 1 < dataSize) return Fail(DescriptorFault::TruncatedItem, out, fault);
    const uint32_t value = LittleEndian(data + pos + 1, dataSize);
    pos += 1 + dataSize;

    if (type == kTypeGlobal) {
      switch (tag) {
        case kGlobalReportSize: global.reportSize = value; break;
        case kGlobalReportCount: global.reportCount = value; break;
        case kGlobalReportId:
          if (value == 0 || value > 0xFF) {
            return Fail(DescriptorFault::InvalidReportId, out, fault);
          }
          global.reportId = value;
          break;
        case kGlobalPush:
          if (stackDepth == kPushDepth) return Fail(DescriptorFault::PushOverflow, out, fault);
          stack[stackDepth++] = global;
          break;
        case kGlobalPop:
          if (stackDepth == 0) return Fail(DescriptorFault::PopWithoutPush, out, fault);
          global = stack[--stackDepth];
          break;
        default: break;  // usage page, logical and physical ranges, units
      }
    } else if (type == kTypeMain) {
      ReportKind kind = kKindCount;
      switch (tag) {
        case kMainInput: kind = kInput; break;
        case kMainOutput: kind = kOutput; break;
        case kMainFeature: kind = kFeature; break;
        case kMainCollection: ++collectionDepth; break;
        case kMainEndCollection:
          if (collectionDepth == 0) {
            return Fail(DescriptorFault::UnbalancedCollection, out, fault);
          }
          --collectionDepth;
          break;
        default: break;
      }
      if (kind != kKindCount) {
        // Both factors are below 2^32, so the product fits 64 bits; the sum
        // is checked against the limit before it is formed.
        const uint64_t itemBits = uint64_t{global.reportSize} * global.reportCount;
        uint64_t& reportBits = reports.bits[kind][global.reportId];
        if (itemBits > kMaxReportBits - reportBits) {
          return Fail(DescriptorFault::ReportTooLong, out, fault);
        }
        reportBits += itemBits;
        reports.present[kind] = true;
      }
    }
    // Local items only describe usages; reserved items are skipped.
  }

  if (collectionDepth != 0) return Fail(DescriptorFault::UnbalancedCollection, out, fault);

  if (out != nullptr) {
    out->input = LongestReport(reports, kInput);
    out->output = LongestReport(reports, kOutput);
    out->feature = LongestReport(reports, kFeature);
  }
  if (fault != nullptr) *fault = DescriptorFault::None;
  return true;
}
