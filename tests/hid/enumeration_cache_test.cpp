// When the HID library enumerates again: only when the devices differ from
// those it enumerated, when another vendor and product is asked for, or when
// the devices could not be looked at.

#include "enumeration_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

int g_enumerations = 0;

struct CountedEnumeration {
  CountedEnumeration(uint16_t forVid, uint16_t forPid) : vid(forVid), pid(forPid) {
    ++g_enumerations;
  }
  uint16_t vid;
  uint16_t pid;
};

using Snapshot = std::vector<std::string>;

// One call of the library: the devices it saw, the vendor and product asked
// for, and whether it enumerated.
struct Call {
  std::optional<Snapshot> devices;
  uint16_t pid;
  bool enumerates;
};

struct CacheCase {
  const char* name;
  std::vector<Call> calls;
};
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

const Snapshot kOne = {"hidraw0"};
const Snapshot kTwo = {"hidraw0", "hidraw1"};

class Cache : public testing::TestWithParam<CacheCase> {};

TEST_P(Cache, EnumeratesOnlyWhenTheAnswerCouldDiffer) {
  g_enumerations = 0;
  hid::EnumerationCache<CountedEnumeration, Snapshot> cache;
  for (size_t i = 0; i < GetParam().calls.size(); ++i) {
    const Call& call = GetParam().calls[i];
    const int before = g_enumerations;
    const CountedEnumeration& current = cache.Current(0x10C4, call.pid, call.devices);
    EXPECT_EQ(g_enumerations - before, call.enumerates ? 1 : 0) << "call " << i;
    EXPECT_EQ(current.vid, 0x10C4);
    EXPECT_EQ(current.pid, call.pid) << "call " << i;
  }
  cache.Clear();
  const int before = g_enumerations;
  cache.Current(0x10C4, GetParam().calls.back().pid, GetParam().calls.back().devices);
  EXPECT_EQ(g_enumerations - before, 1) << "after Clear";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Cache,
    testing::Values(
        CacheCase{"SameDevicesEnumerateOnce",
                  {{kOne, 1, true}, {kOne, 1, false}, {kOne, 1, false}}},
        CacheCase{"ChangedDevicesEnumerateAgain",
                  {{kOne, 1, true}, {kTwo, 1, true}, {kTwo, 1, false}, {kOne, 1, true}}},
        CacheCase{"AnotherProductEnumeratesAgain",
                  {{kOne, 1, true}, {kOne, 2, true}, {kOne, 2, false}, {kOne, 1, true}}},
        CacheCase{"UnknownDevicesAreNeverTrusted",
                  {{std::nullopt, 1, true},
                   {std::nullopt, 1, true},
                   {kOne, 1, true},
                   {kOne, 1, false},
                   {std::nullopt, 1, true},
                   {kOne, 1, true}}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
