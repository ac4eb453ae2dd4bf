// The registry of open devices behind HID_DEVICE handles that the HID
// library's builds share: a handle is never handed out twice, a device
// leaves it whole, and a handle that is null, closed or never came from it
// finds nothing. Also the handle checks their HidDevice_* calls share.

#include "hid/handle_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace {

// A device that counts how many of its kind are alive.
struct CountedDevice {
  explicit CountedDevice(int* counter) : alive(counter) { ++*alive; }
  ~CountedDevice() { --*alive; }
  CountedDevice(const CountedDevice&) = delete;
  CountedDevice& operator=(const CountedDevice&) = delete;

  int* alive;
  uint32_t getReportTimeoutMs = 0;
  uint32_t setReportTimeoutMs = 0;
};

using Registry = hid::HandleRegistry<CountedDevice>;

// The ways the libraries number their handles.
struct Numbering {
  const char* name;
  uintptr_t first;
  uintptr_t step;
};
void PrintTo(const Numbering& numbering, std::ostream* out) { *out << numbering.name; }

class HandleRegistryTest : public testing::TestWithParam<Numbering> {
 protected:
  HID_DEVICE Add() { return registry_.Add(std::make_unique<CountedDevice>(&alive_)); }

  int alive_ = 0;
  Registry registry_{GetParam().first, GetParam().step};
};

TEST_P(HandleRegistryTest, HandlesAreNeverHandedOutTwice) {
  std::set<HID_DEVICE> seen;
  std::vector<HID_DEVICE> closed;
  for (int round = 0; round < 3; ++round) {
    const HID_DEVICE kept = Add();
    const HID_DEVICE dropped = Add();
    EXPECT_NE(kept, nullptr);
    EXPECT_TRUE(seen.insert(kept).second);
    EXPECT_TRUE(seen.insert(dropped).second);
    EXPECT_NE(registry_.Remove(dropped), nullptr);
    closed.push_back(dropped);
    if (round == 1) registry_.Clear();  // numbering goes on after a clear
  }
  for (HID_DEVICE handle : closed) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
    EXPECT_EQ(registry_.Find(handle), nullptr);
  }
}

TEST_P(HandleRegistryTest, RemoveHandsOverTheDeviceAndLeavesTheOthers) {
  const HID_DEVICE first = Add();
  const HID_DEVICE second = Add();
  CountedDevice* const device = registry_.Find(first).get();
  ASSERT_NE(device, nullptr);
  EXPECT_NE(device, registry_.Find(second).get());

  EXPECT_EQ(registry_.Size(), 2u);
  std::shared_ptr<CountedDevice> removed = registry_.Remove(first);
  EXPECT_EQ(removed.get(), device);
  EXPECT_EQ(alive_, 2);  // the caller holds it now
  EXPECT_EQ(registry_.Size(), 1u);
  EXPECT_EQ(registry_.Find(first), nullptr);
  EXPECT_EQ(registry_.Remove(first), nullptr);
  EXPECT_NE(registry_.Find(second), nullptr);
  removed.reset();
  EXPECT_EQ(alive_, 1);

  registry_.Clear();
  EXPECT_EQ(alive_, 0);
  EXPECT_EQ(registry_.Size(), 0u);
  EXPECT_EQ(registry_.Find(second), nullptr);
}

// A search by content sees the open devices only, the earliest first.
TEST_P(HandleRegistryTest, FindIfSeesOnlyOpenDevicesInOrder) {
  const HID_DEVICE first = Add();
  const HID_DEVICE second = Add();
  const HID_DEVICE third = Add();
  registry_.Find(first)->setReportTimeoutMs = 7;
  registry_.Find(second)->setReportTimeoutMs = 7;
  registry_.Find(third)->setReportTimeoutMs = 9;
  const auto sevens = [](const CountedDevice& device) { return device.setReportTimeoutMs == 7; };

  EXPECT_EQ(registry_.FindIf(sevens), registry_.Find(first));
  registry_.Remove(first);
  EXPECT_EQ(registry_.FindIf(sevens), registry_.Find(second));
  registry_.Remove(second);
  EXPECT_EQ(registry_.FindIf(sevens), nullptr);
}

// A lookup never dereferences the handle: the foreign pointer below is
// compared, never read.
TEST_P(HandleRegistryTest, NullForeignAndClosedHandlesFindNothing) {
  const HID_DEVICE open = Add();
  const HID_DEVICE closed = Add();
  registry_.Remove(closed);
  int foreign = 0;
  const HID_DEVICE next = reinterpret_cast<HID_DEVICE>(reinterpret_cast<uintptr_t>(closed) +
                                                       GetParam().step);  // not handed out yet
  for (const HID_DEVICE handle : {HID_DEVICE{nullptr}, HID_DEVICE{&foreign}, closed, next}) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
    EXPECT_EQ(registry_.Find(handle), nullptr);
    EXPECT_EQ(registry_.Remove(handle), nullptr);
    EXPECT_EQ(hid::CloseDevice(registry_, handle), HID_STATUS_BAD_HANDLE);
  }
  EXPECT_NE(registry_.Find(open), nullptr);
  EXPECT_EQ(alive_, 1);
}

TEST_P(HandleRegistryTest, CloseFreesTheDeviceOnce) {
  const HID_DEVICE handle = Add();
  EXPECT_EQ(hid::CloseDevice(registry_, handle), HID_DEVICE_SUCCESS);
  EXPECT_EQ(alive_, 0);
  EXPECT_EQ(hid::CloseDevice(registry_, handle), HID_STATUS_BAD_HANDLE);
}

TEST_P(HandleRegistryTest, TimeoutsReachOnlyTheOpenDevice) {
  const HID_DEVICE handle = Add();
  const HID_DEVICE closed = Add();
  const std::shared_ptr<CountedDevice> device = registry_.Find(handle);
  registry_.Remove(closed);

  hid::StoreTimeouts(registry_, handle, 250, 1500);
  hid::StoreTimeouts(registry_, closed, 1, 2);
  hid::StoreTimeouts(registry_, nullptr, 3, 4);
  EXPECT_EQ(device->getReportTimeoutMs, 250u);
  EXPECT_EQ(device->setReportTimeoutMs, 1500u);
}

INSTANTIATE_TEST_SUITE_P(, HandleRegistryTest,
                         testing::Values(Numbering{"FromOne", 1, 1},
                                         Numbering{"OddFromBase", 0x7A10001, 0x10},
                                         Numbering{"EvenFromBase", 0x1000, 0x10}),
                         [](const testing::TestParamInfo<Numbering>& numbering) {
                           return numbering.param.name;
                         });

// Threads that open, look up and close at once: every handle is handed out
// once, each thread finds its own devices and none of another's it has not
// been given, and a device closed while another thread still works on it
// lives until that thread lets go of it.
TEST(HandleRegistryOnThreads, HandlesStayDistinctAndADeviceOutlivesItsCloseWhileUsed) {
  struct Device {
    explicit Device(int forOwner) : owner(forOwner) {}
    int owner;
    std::atomic<int> uses = 0;
  };
  hid::HandleRegistry<Device> registry(0x1000, 0x10);
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<std::vector<HID_DEVICE>> handed(kThreads);
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          const HID_DEVICE handle = registry.Add(std::make_shared<Device>(t));
          handed[t].push_back(handle);
          const std::shared_ptr<Device> held = registry.Find(handle);
          if (held == nullptr || held->owner != t) ++wrong;
          if (hid::CloseDevice(registry, handle) != HID_DEVICE_SUCCESS) ++wrong;
          ++held->uses;  // closed, but still held here
          if (registry.Find(handle) != nullptr) ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
  std::set<HID_DEVICE> all;
  for (const auto& handles : handed) all.insert(handles.begin(), handles.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(registry.Size(), 0u);
}

// What a call with a buffer answers: the open device, or a bad handle
// before a bad buffer.
TEST(FindForBuffer, AnswersTheDeviceOrTheStatus) {
  int alive = 0;
  Registry registry;
  const HID_DEVICE open = registry.Add(std::make_unique<CountedDevice>(&alive));
  const HID_DEVICE closed = registry.Add(std::make_unique<CountedDevice>(&alive));
  registry.Remove(closed);
  uint8_t buffer[4] = {};

  const struct {
    const char* name;
    HID_DEVICE handle;
    const uint8_t* buffer;
    uint32_t bufferSize;
    uint8_t status;
  } rows[] = {
      {"open", open, buffer, 4, HID_DEVICE_SUCCESS},
      {"null buffer", open, nullptr, 4, HID_STATUS_BAD_ARGUMENT},
      {"empty buffer", open, buffer, 0, HID_STATUS_BAD_ARGUMENT},
      {"closed", closed, buffer, 4, HID_STATUS_BAD_HANDLE},
      {"closed, null and empty buffer", closed, nullptr, 0, HID_STATUS_BAD_HANDLE},
      {"null", nullptr, buffer, 4, HID_STATUS_BAD_HANDLE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [device, status] =
        hid::FindForBuffer(registry, row.handle, row.buffer, row.bufferSize);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(device, row.status == HID_DEVICE_SUCCESS ? registry.Find(open) : nullptr);
  }
}

}  // namespace
