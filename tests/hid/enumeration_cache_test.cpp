// When the HID library enumerates again: only when the devices differ from
// those it enumerated, when another vendor and product is asked for, or when
// the devices could not be looked at; and, with calls on several threads,
// once for all of them, each keeping a whole enumeration.

#include "hid/enumeration_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_enumerations = 0;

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
    const CountedEnumeration& current = *cache.Current(0x10C4, call.pid, call.devices);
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

// Threads that ask at once for the same devices share one enumeration;
// threads that see the devices change meanwhile each get a whole one, which
// stays theirs while another call replaces it.
TEST(CacheOnThreads, OneEnumerationServesThemAllAndNoneIsFreedUnderItsHolder) {
  hid::EnumerationCache<CountedEnumeration, Snapshot> cache;
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  g_enumerations = 0;
  std::vector<std::shared_ptr<const CountedEnumeration>> first(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cache, &first, t] { first[t] = cache.Current(0x10C4, 1, kOne); });
    }
  }
  EXPECT_EQ(g_enumerations, 1);
  for (const auto& held : first) EXPECT_EQ(held, first[0]);

  // Half the threads see one device, half two: the cache enumerates again
  // and again, and each caller reads the one it was given.
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cache, &wrong, t] {
        for (int i = 0; i < kCalls; ++i) {
          const uint16_t pid = t % 2 == 0 ? 1 : 2;
          const auto held = cache.Current(0x10C4, pid, t % 2 == 0 ? kOne : kTwo);
          if (held->vid != 0x10C4 || held->pid != pid) ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(first[0]->pid, 1);  // still whole, though replaced long ago
}

}  // namespace
