// The emulated library on several threads at once (hid_device.h), and its
// hung switch: each thread reaches its own switch and keeps its own failure
// reason while others plug, unplug and read the log, and a hung switch holds
// up no one but the callers of its own transfers.
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/hid/emulated/bank_fixture.h"
#include "hid/hid_failure.h"
#include "hid/hid_status.h"

namespace {

using namespace std::chrono_literals;
using Report = std::array<uint8_t, EmulatedSwitchBank::kDefaultOutputLength>;
using Reply = std::array<uint8_t, EmulatedSwitchBank::kDefaultInputLength>;

// Index of the switch with this serial number in the enumeration as it is
// now; -1 when there is none.
int IndexOfSerial(const std::string& serial) {
  const uint32_t count = HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);
  for (uint32_t i = 0; i < count; ++i) {
    char text[MAX_PATH_STRING];
    if (HidDevice_GetHidString(i, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, sizeof text) ==
            HID_DEVICE_SUCCESS &&
        serial == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string SerialOf(HID_DEVICE device) {
  char text[MAX_PATH_STRING];
  if (HidDevice_GetString(device, HID_STRING_SERIAL, text, sizeof text) != HID_DEVICE_SUCCESS) {
    return "<failed>";
  }
  return text;
}

// A step pattern that tells the thread and the round it came from.
Report StepPattern(int thread, int round) {
  return Report{0x01, static_cast<uint8_t>(thread), static_cast<uint8_t>(round), 2, 3, 2, 3, 2, 3};
}

uint8_t Send(HID_DEVICE device, const Report& report) {
  return HidDevice_SetOutputReport_Interrupt(device, report.data(),
                                             static_cast<uint32_t>(report.size()));
}

uint8_t ReadDutyCycle(HID_DEVICE device, Reply& reply) {
  reply = Reply{0x05, 0, 0};
  return HidDevice_GetInputReport_Control(device, reply.data(),
                                          static_cast<uint32_t>(reply.size()));
}

// Polls until done() holds; false if it never does within a minute, far
// beyond what any machine needs.
template <typename Done>
bool Eventually(Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Lifts every hang as it goes (by a reset), so that a test that stops early
// never leaves a thread waiting out a long hang: declared after that thread,
// it goes first.
struct EndHangsOnExit {
  ~EndHangsOnExit() { EmulatedSwitchBank::Instance().Reset(); }
};

class EmulatedThreadsTest : public BankTest {};

// Each worker finds its switch by serial number, opens it, sends and reads,
// has its open refused with a reason of its own, and closes it, over and
// over; meanwhile another switch comes and goes at the end of the list, and
// a reader copies the log. Every answer is the worker's own.
TEST_F(EmulatedThreadsTest, EachThreadReachesItsOwnSwitchAndKeepsItsOwnReason) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 150;
  std::vector<std::string> paths;
  std::vector<std::string> serials;
  for (int t = 0; t < kWorkers; ++t) {
    paths.push_back(bank.Attach());
    serials.push_back("TVX000" + std::to_string(t + 1));
  }

  std::atomic<bool> stop = false;
  std::vector<std::vector<std::string>> faults(kWorkers + 2);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&, t] {
        auto& mine = faults[t];
        const auto fault = [&mine, t](const std::string& what, int round) {
          mine.push_back("worker " + std::to_string(t) + ", round " + std::to_string(round) + ": " +
                         what);
        };
        const std::string refusal = "refused to worker " + std::to_string(t);
        for (int round = 0; round < kRounds; ++round) {
          const int index = IndexOfSerial(serials[t]);
          if (index < 0) {
            fault("not listed", round);
            continue;
          }
          if (round % 10 == 5) {
            bank.SetOpenRefused(paths[t], refusal);
            HID_DEVICE refused = nullptr;
            if (HidDevice_Open(&refused, static_cast<uint32_t>(index), SWITCH_VID, SWITCH_PID,
                               512) == HID_DEVICE_SUCCESS) {
              fault("refused open succeeded", round);
              HidDevice_Close(refused);
            }
            if (hid::LastFailureReason() != refusal) {
              fault("reason \"" + hid::LastFailureReason() + "\"", round);
            }
            bank.SetOpenRefused(paths[t], std::nullopt);
          }
          HID_DEVICE device = nullptr;
          if (HidDevice_Open(&device, static_cast<uint32_t>(index), SWITCH_VID, SWITCH_PID, 512) !=
              HID_DEVICE_SUCCESS) {
            fault("open failed: " + hid::LastFailureReason(), round);
            continue;
          }
          if (SerialOf(device) != serials[t]) fault("opened " + SerialOf(device), round);
          HidDevice_SetTimeouts(device, 0, 1000);
          if (Send(device, StepPattern(t, round)) != HID_DEVICE_SUCCESS) fault("send", round);
          if (!hid::LastFailureReason().empty()) fault("reason after a send", round);
          Reply reply;
          if (ReadDutyCycle(device, reply) != HID_DEVICE_SUCCESS || reply[0] != 0x05) {
            fault("duty cycle", round);
          }
          if (HidDevice_Close(device) != HID_DEVICE_SUCCESS) fault("close", round);
          if (HidDevice_IsOpened(device)) fault("open after close", round);
        }
      });
    }
    threads.emplace_back([&] {
      while (!stop) {
        const std::string churn = bank.Attach("/dev/hidraw-churn");
        if (churn.empty() || !bank.Detach(churn)) faults[kWorkers].push_back("churn");
      }
    });
    threads.emplace_back([&] {
      while (!stop) {
        for (const ReportRecord& record : bank.Log()) {
          if (record.path.empty() || record.bytes.empty()) {
            faults[kWorkers + 1].push_back("malformed log record");
          }
        }
      }
    });
    for (int t = 0; t < kWorkers; ++t) threads[t].join();
    stop = true;
  }

  for (const auto& thread : faults) {
    for (const std::string& fault : thread) ADD_FAILURE() << fault;
  }
  for (int t = 0; t < kWorkers; ++t) {
    const auto state = bank.State(paths[t]);
    ASSERT_TRUE(state.has_value());
    const Report last = StepPattern(t, kRounds - 1);
    EXPECT_TRUE(std::equal(state->stepPattern.begin(), state->stepPattern.end(), last.begin() + 1))
        << "switch " << t << " holds another thread's pattern";
  }
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

// ---- The hung switch -------------------------------------------------------------

class HungSwitchTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    hung = AttachAndOpen(&hungPath);
    healthy = AttachAndOpen(&healthyPath);
    ASSERT_NE(hung, nullptr);
    ASSERT_NE(healthy, nullptr);
  }

  static constexpr const char* kHungSerial = "TVX0001";
  static constexpr const char* kHealthySerial = "TVX0002";
  HID_DEVICE hung = nullptr;
  HID_DEVICE healthy = nullptr;
  std::string hungPath;
  std::string healthyPath;
};

struct TransferCase {
  const char* name;
  bool output;  // an output report write, else an input report read
};

class HungTransfer : public HungSwitchTest, public testing::WithParamInterface<TransferCase> {
 protected:
  uint8_t Transfer(HID_DEVICE device) {
    if (GetParam().output) return Send(device, StepPattern(9, 9));
    reply = Reply{0x05, 0xAA, 0xBB};
    return HidDevice_GetInputReport_Control(device, reply.data(),
                                            static_cast<uint32_t>(reply.size()));
  }
  Reply reply{};
};

// The transfer waits the hang duration, fails with the reason the hidapi
// library gives for the kernel's time-out, and reaches nothing; lifted, the
// switch answers again.
TEST_P(HungTransfer, WaitsTheHangDurationThenFailsAsTimedOut) {
  constexpr auto kHang = 50ms;
  bank.SetHangDuration(kHang);
  ASSERT_TRUE(bank.SetHanging(kHungSerial));
  const auto before = bank.State(hungPath);
  bank.ClearLog();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Transfer(hung), HID_STATUS_TRANSFER_FAILED);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kHang);
  EXPECT_EQ(hid::LastFailureReason(), "Connection timed out");
  EXPECT_EQ(hid::LastFailureReason(), EmulatedSwitchBank::kTimedOutReason);
  if (!GetParam().output) {
    EXPECT_EQ(reply, (Reply{0x05, 0xAA, 0xBB}));  // untouched
  }
  EXPECT_EQ(bank.State(hungPath)->stepPattern, before->stepPattern);
  ASSERT_EQ(bank.Log().size(), 1u);
  EXPECT_EQ(bank.Log()[0].status, HID_STATUS_TRANSFER_FAILED);
  EXPECT_EQ(bank.Log()[0].path, hungPath);

  ASSERT_TRUE(bank.SetHanging(kHungSerial, false));
  EXPECT_EQ(Transfer(hung), HID_DEVICE_SUCCESS);
  EXPECT_EQ(hid::LastFailureReason(), "");
}

// While one thread waits on the hung switch for as long as the test lasts,
// everything else goes on: the other switch, enumeration, opening the hung
// switch itself, its strings, the log, plugging. Lifting the hang ends the
// wait, failed.
TEST_P(HungTransfer, HoldsUpNoOneElseUntilLifted) {
  bank.SetHangDuration(std::chrono::hours(1));
  ASSERT_TRUE(bank.SetHanging(kHungSerial));
  uint8_t status = HID_DEVICE_SUCCESS;
  std::string reason;
  std::jthread waiter([&] {
    status = Transfer(hung);
    reason = hid::LastFailureReason();
  });
  const EndHangsOnExit endHangs;
  ASSERT_TRUE(Eventually([&] { return bank.WaitingTransfers() == 1; }));

  EXPECT_EQ(Send(healthy, StepPattern(1, 2)), HID_DEVICE_SUCCESS);
  Reply duty;
  EXPECT_EQ(ReadDutyCycle(healthy, duty), HID_DEVICE_SUCCESS);
  EXPECT_EQ(IndexOfSerial(kHealthySerial), 1);
  HID_DEVICE again = nullptr;
  EXPECT_EQ(HidDevice_Open(&again, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(SerialOf(again), kHungSerial);
  EXPECT_EQ(HidDevice_Close(again), HID_DEVICE_SUCCESS);
  EXPECT_EQ(SerialOf(hung), kHungSerial);
  EXPECT_FALSE(bank.Log().empty());
  const std::string third = bank.Attach();
  EXPECT_TRUE(bank.Detach(third));
  EXPECT_EQ(bank.WaitingTransfers(), 1u);

  ASSERT_TRUE(bank.SetHanging(kHungSerial, false));
  waiter.join();
  EXPECT_EQ(status, HID_STATUS_TRANSFER_FAILED);
  EXPECT_EQ(reason, EmulatedSwitchBank::kTimedOutReason);
  EXPECT_EQ(bank.WaitingTransfers(), 0u);
  EXPECT_EQ(Transfer(hung), HID_DEVICE_SUCCESS);
}

// Unplugging the hung switch, or resetting the bank, ends the wait at once,
// failed as a transfer to an unplugged switch.
TEST_P(HungTransfer, UnpluggingOrResettingEndsTheWait) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "unplugged");
    if (reset) {
      bank.Reset();
      hung = AttachAndOpen(&hungPath);
    }
    bank.SetHangDuration(std::chrono::hours(1));
    ASSERT_TRUE(bank.SetHanging(kHungSerial));
    uint8_t status = HID_DEVICE_SUCCESS;
    std::jthread waiter([&] { status = Transfer(hung); });
    const EndHangsOnExit endHangs;
    ASSERT_TRUE(Eventually([&] { return bank.WaitingTransfers() == 1; }));
    if (reset) {
      bank.Reset();
    } else {
      EXPECT_TRUE(bank.Detach(hungPath));
    }
    waiter.join();
    EXPECT_EQ(status, HID_STATUS_TRANSFER_FAILED);
    EXPECT_EQ(bank.WaitingTransfers(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, HungTransfer,
                         testing::Values(TransferCase{"OutputReport", true},
                                         TransferCase{"InputReport", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Only a switch the bank knows can hang; a switch attached again at the same
// path starts answering, as one plugged in again does.
TEST_F(HungSwitchTest, HangsOnlyAKnownSerialAndNotBeyondAReplug) {
  bank.SetHangDuration(1ms);
  EXPECT_FALSE(bank.SetHanging("TVX9999"));
  ASSERT_TRUE(bank.SetHanging(kHungSerial));
  EXPECT_NE(Send(hung, StepPattern(0, 0)), HID_DEVICE_SUCCESS);
  EXPECT_EQ(Send(healthy, StepPattern(0, 0)), HID_DEVICE_SUCCESS);

  ASSERT_TRUE(bank.Detach(hungPath));
  ASSERT_EQ(bank.Attach(hungPath), hungPath);
  HID_DEVICE replugged = nullptr;
  ASSERT_EQ(HidDevice_Open(&replugged, 1, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(bank.PathOfHandle(replugged), hungPath);
  EXPECT_EQ(Send(replugged, StepPattern(0, 0)), HID_DEVICE_SUCCESS);
}

}  // namespace
