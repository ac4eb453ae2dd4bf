// The switch-control layer over the emulated switches: identity, picking,
// opening the switch that was asked for, and what each operation sends.
#include "control/switch_control.h"
#include "control/switch_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_failure.h"

namespace {

using control::Failure;
using control::Selector;
using control::SwitchIdentity;

constexpr uint16_t kKeyboardVid = 0x046D;
constexpr uint16_t kKeyboardPid = 0xC31C;

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override { bank.Reset(); }
  void TearDown() override { bank.Reset(); }

  // Opens the only switch; fails the test if it cannot.
  control::SwitchHandle OpenOnly() {
    const control::Pick pick = control::PickSwitch(control::ListSwitches(), {});
    EXPECT_TRUE(pick.chosen.has_value()) << pick.message;
    if (!pick.chosen) return {};
    control::Opened opened = control::OpenSwitch(*pick.chosen);
    EXPECT_EQ(opened.failure, Failure::None) << opened.message;
    return std::move(opened.handle);
  }

  std::vector<uint8_t> LastOutput() const {
    return bank.Log().empty() ? std::vector<uint8_t>{} : bank.Log().back().bytes;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
};

// ---- Identity ------------------------------------------------------------------

TEST_F(ControlTest, ListsEverySwitchWithItsStringsAndSkipsOthers) {
  const std::string a = bank.Attach();
  bank.Attach("/dev/hidraw-keyboard", kKeyboardVid, kKeyboardPid);
  const std::string b = bank.Attach();
  const std::string hidden = bank.Attach();
  bank.SetDeviceString(b, HID_STRING_SERIAL, std::nullopt);
  bank.SetDeviceString(a, HID_STRING_PRODUCT, "Schalter \xc3\xbc");
  bank.SetPathReadable(hidden, false);

  const std::vector<SwitchIdentity> switches = control::ListSwitches();
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0].index, 0u);
  EXPECT_EQ(switches[0].path, a);
  EXPECT_EQ(switches[0].serial, "TVX0001");
  EXPECT_EQ(switches[0].manufacturer, EmulatedSwitchBank::kManufacturer);
  EXPECT_EQ(switches[0].product, "Schalter \xc3\xbc");
  EXPECT_EQ(switches[1].index, 1u);
  EXPECT_EQ(switches[1].path, b);
  EXPECT_EQ(switches[1].serial, "");  // the switch has none
}

// ---- Strings as every front end reads them ---------------------------

TEST(TextFromLibraryTest, StopsAtNulOrBufferEnd) {
  const char withNul[] = "/dev/hidraw3\0garbage";
  EXPECT_EQ(control::TextFromLibrary(withNul, sizeof withNul), "/dev/hidraw3");
  // No NUL inside the buffer: nothing past its end is read.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(control::TextFromLibrary(unterminated, 3), "abc");
  const char empty[8] = {};
  EXPECT_TRUE(control::TextFromLibrary(empty, sizeof empty).empty());
}

// Valid UTF-8 stays as it is; each byte that is not part of a valid
// sequence becomes U+FFFD, so the text can be shown and compared as it is.
struct Utf8Case {
  const char* bytes;
  const char* text;
};

TEST(TextFromLibraryTest, KeepsUtf8AndReplacesWhatIsNot) {
  const Utf8Case cases[] = {
      // Two, three and four bytes, U+FFFF and the last code point among them.
      {"/dev/hid-\xc3\xa4", "/dev/hid-\xc3\xa4"},
      {"\xe2\x82\xac \xef\xbf\xbf", "\xe2\x82\xac \xef\xbf\xbf"},
      {"\xf0\x9f\x94\x8c\xf4\x8f\xbf\xbf", "\xf0\x9f\x94\x8c\xf4\x8f\xbf\xbf"},
      // Never a lead byte; a lone continuation; cut at the end, or before
      // another character.
      {"a\xffz", "a\xef\xbf\xbdz"},
      {"\x80", "\xef\xbf\xbd"},
      {"\xc3", "\xef\xbf\xbd"},
      {"\xe2\x82z", "\xef\xbf\xbd\xef\xbf\xbdz"},
      // Overlong forms, a surrogate, and beyond U+10FFFF.
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = c.bytes;
    EXPECT_EQ(control::TextFromLibrary(bytes.c_str(), bytes.size() + 1), c.text);
  }
}

// ---- Picking ---------------------------------------------------------------------

struct PickCase {
  const char* name;
  Selector selector;
  Failure failure;
  int chosen;         // position in the list, -1 when none
  size_t candidates;  // switches named in the failure
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class PickTest : public ControlTest, public ::testing::WithParamInterface<PickCase> {};

// Three switches: two share a serial number; paths in mixed case.
TEST_P(PickTest, ChoosesByPathSerialOrIndex) {
  const PickCase& c = GetParam();
  bank.Attach("\\\\?\\HID#VID_10C4&PID_82CD#One");
  bank.Attach("/dev/hidraw7");
  bank.Attach("/dev/hidraw8");
  bank.SetDeviceString("/dev/hidraw7", HID_STRING_SERIAL, "TWIN");
  bank.SetDeviceString("/dev/hidraw8", HID_STRING_SERIAL, "TWIN");
  const std::vector<SwitchIdentity> switches = control::ListSwitches();

  const control::Pick pick = control::PickSwitch(switches, c.selector);
  EXPECT_EQ(pick.failure, c.failure) << pick.message;
  EXPECT_EQ(pick.chosen.has_value(), c.chosen >= 0);
  if (pick.chosen && c.chosen >= 0) {
    EXPECT_EQ(pick.chosen->path, switches[static_cast<size_t>(c.chosen)].path);
  }
  EXPECT_EQ(pick.candidates.size(), c.candidates);
  EXPECT_EQ(pick.message.empty(), c.failure == Failure::None);
  // Speaks of switches, not of any front end's way of naming one.
  EXPECT_EQ(pick.message.find("--"), std::string::npos) << pick.message;
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, PickTest,
    ::testing::Values(
        PickCase{"PathExact", {Selector::By::Path, "/dev/hidraw8", 0}, Failure::None, 2, 0},
        PickCase{"PathOtherCase",
                 {Selector::By::Path, "\\\\?\\hid#vid_10c4&pid_82cd#ONE", 0},
                 Failure::None,
                 0,
                 0},
        PickCase{"PathPrefixIsNoMatch",
                 {Selector::By::Path, "/dev/hidraw", 0},
                 Failure::NoSuchSwitch,
                 -1,
                 3},
        PickCase{"SerialUnique", {Selector::By::Serial, "TVX0001", 0}, Failure::None, 0, 0},
        PickCase{
            "SerialIsExact", {Selector::By::Serial, "tvx0001", 0}, Failure::NoSuchSwitch, -1, 3},
        PickCase{"SerialShared", {Selector::By::Serial, "TWIN", 0}, Failure::Ambiguous, -1, 2},
        PickCase{"Index", {Selector::By::Index, {}, 1}, Failure::None, 1, 0},
        PickCase{"IndexMissing", {Selector::By::Index, {}, 3}, Failure::NoSuchSwitch, -1, 3},
        PickCase{"NoSelectorSeveral", {}, Failure::NoSuchSwitch, -1, 3}),
    [](const auto& param) { return std::string(param.param.name); });

// Paths that differ only in letter case are one path to the selector: both
// are named, and neither is taken.
TEST_F(ControlTest, PathsDifferingOnlyInCaseAreAmbiguous) {
  bank.Attach("/dev/Switch");
  bank.Attach("/dev/switch");
  const control::Pick pick =
      control::PickSwitch(control::ListSwitches(), {Selector::By::Path, "/DEV/SWITCH", 0});
  EXPECT_EQ(pick.failure, Failure::Ambiguous);
  EXPECT_EQ(pick.message, "2 switches have path '/DEV/SWITCH' (letters compared without case)");
  EXPECT_EQ(pick.candidates.size(), 2u);
}

TEST_F(ControlTest, NoSelectorTakesTheOnlySwitchAndSaysWhenThereIsNone) {
  control::Pick none = control::PickSwitch(control::ListSwitches(), {});
  EXPECT_EQ(none.failure, Failure::NoSuchSwitch);
  EXPECT_EQ(none.message, "no switch is attached");

  const std::string only = bank.Attach();
  const control::Pick one = control::PickSwitch(control::ListSwitches(), {});
  ASSERT_TRUE(one.chosen.has_value());
  EXPECT_EQ(one.chosen->path, only);
}

// ---- Opening ---------------------------------------------------------------------

TEST_F(ControlTest, OpensTheSwitchAskedForWithItsTimeouts) {
  bank.Attach();
  const std::string b = bank.Attach();
  const control::Pick pick =
      control::PickSwitch(control::ListSwitches(), {Selector::By::Path, b, 0});
  ASSERT_TRUE(pick.chosen);
  const control::Opened opened = control::OpenSwitch(*pick.chosen);
  ASSERT_EQ(opened.failure, Failure::None) << opened.message;
  EXPECT_EQ(bank.PathOfHandle(opened.handle.get()), b);
  EXPECT_EQ(bank.State(b)->timeoutSetMs, 1000u);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
}

// A switch unplugged between listing and opening shifts the index: the
// device opened at the old index is another one; it is closed and the
// wanted switch is found again at its new index.
TEST_F(ControlTest, IndexShiftedSinceListingIsFoundAgain) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  bank.Attach();
  const std::vector<SwitchIdentity> listed = control::ListSwitches();
  bank.Detach(a);

  const control::Opened opened = control::OpenSwitch(listed[1]);
  ASSERT_EQ(opened.failure, Failure::None) << opened.message;
  EXPECT_EQ(bank.PathOfHandle(opened.handle.get()), b);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 2);
}

// The last switch unplugged since listing: its index has gone too.
TEST_F(ControlTest, IndexGoneSinceListingIsFoundAgain) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  const std::vector<SwitchIdentity> listed = control::ListSwitches();
  bank.Detach(a);
  const control::Opened opened = control::OpenSwitch(listed[1]);
  ASSERT_EQ(opened.failure, Failure::None) << opened.message;
  EXPECT_EQ(bank.PathOfHandle(opened.handle.get()), b);
}

TEST_F(ControlTest, SwitchUnpluggedSinceListingIsNoSuchSwitch) {
  bank.Attach();
  const std::string b = bank.Attach();
  const std::vector<SwitchIdentity> listed = control::ListSwitches();
  bank.Detach(b);
  const control::Opened opened = control::OpenSwitch(listed[1]);
  EXPECT_EQ(opened.failure, Failure::NoSuchSwitch);
  EXPECT_FALSE(opened.handle);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

// When the opened device's path can never be confirmed, it tries once more
// and gives up, leaving nothing open.
TEST_F(ControlTest, UnconfirmedPathGivesUpAfterOneRetry) {
  bank.Attach();
  const std::vector<SwitchIdentity> listed = control::ListSwitches();
  bank.FailAlways(HidOperation::GetString);
  const control::Opened opened = control::OpenSwitch(listed[0]);
  EXPECT_EQ(opened.failure, Failure::NoSuchSwitch);
  EXPECT_FALSE(opened.message.empty());
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 2);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

TEST_F(ControlTest, RefusedOpenGivesTheSystemsReason) {
  const std::string a = bank.Attach();
  bank.SetOpenRefused(a, "Permission denied");
  const control::Opened opened = control::OpenSwitch(control::ListSwitches()[0]);
  EXPECT_EQ(opened.failure, Failure::CannotOpen);
  EXPECT_EQ(opened.reason, "Permission denied");
  EXPECT_EQ(opened.message, "cannot open " + a);
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 1);  // the path is still there: no retry
}

TEST_F(ControlTest, HandleClosesTheSwitchOnceWhenDropped) {
  bank.Attach();
  {
    control::SwitchHandle handle = OpenOnly();
    control::SwitchHandle moved = std::move(handle);
    // A handle moved from is empty by its own promise, which is what is checked here.
    EXPECT_FALSE(handle);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(bank.OpenHandleCount(), 1u);
  }
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(bank.CallCount(HidOperation::Close), 1);
}

// ---- Following plug events -------------------------------------------------------

// Arrivals and removals of switches, each once, with the identity listed on
// arrival; other HID devices are not switches.
TEST_F(ControlTest, WatchTellsEachSwitchComingAndGoing) {
  const std::string before = bank.Attach();
  std::vector<std::string> heard;
  const auto watch = control::SwitchWatch::Start(
      [&](control::SwitchWatch::Change change, const SwitchIdentity& s) {
        heard.push_back(std::string(change == control::SwitchWatch::Change::Arrival ? "+" : "-") +
                        s.path + " " + s.serial + " " + std::to_string(s.index));
      });
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->Events().Fd(), -1);  // the emulated switches deliver at once
  ASSERT_EQ(watch->Known().size(), 1u);

  const std::string plugged = bank.Attach();
  bank.Attach("/dev/hidraw-keyboard", kKeyboardVid, kKeyboardPid);
  bank.Detach("/dev/hidraw-keyboard");
  bank.Detach(before);
  bank.Detach(plugged);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"+" + plugged + " TVX0002 1", "-" + before + " TVX0001 0",
                                      "-" + plugged + " TVX0002 1"}));
  EXPECT_TRUE(watch->Known().empty());
}

// A handler may end the watch it was called by.
TEST_F(ControlTest, WatchMayBeEndedByItsHandler) {
  std::unique_ptr<control::SwitchWatch> watch;
  int calls = 0;
  watch = control::SwitchWatch::Start([&](control::SwitchWatch::Change, const SwitchIdentity&) {
    ++calls;
    watch.reset();
  });
  ASSERT_TRUE(watch);
  bank.Attach();
  EXPECT_FALSE(watch);
  bank.Attach();
  EXPECT_EQ(calls, 1);
}

// ---- Operations ------------------------------------------------------------------

TEST_F(ControlTest, EachOperationReachesTheSwitch) {
  const std::string a = bank.Attach();
  control::SwitchHandle handle = OpenOnly();
  ASSERT_TRUE(handle);

  const control::PatternResult pattern = control::SendPattern(handle.get(), {true, true, false});
  EXPECT_TRUE(pattern.ok());
  EXPECT_EQ(LastOutput(),
            (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bank.State(a)->stepPattern, pattern.sent);

  const control::RateResult rate = control::SendRate(handle.get(), 25);
  EXPECT_TRUE(rate.ok());
  EXPECT_EQ(rate.value, 19);
  EXPECT_NEAR(rate.effectiveHz, 26.07, 0.005);
  EXPECT_EQ(LastOutput(), (std::vector<uint8_t>{0x03, 0x00, 0x13, 0, 0, 0, 0, 0, 0}));

  EXPECT_TRUE(control::Start(handle.get()).ok());
  EXPECT_TRUE(bank.State(a)->switching);
  const control::DutyResult duty = control::ReadDuty(handle.get());
  EXPECT_TRUE(duty.ok());
  EXPECT_EQ(duty.percent, 33);  // one J2 step of three

  EXPECT_TRUE(control::Stop(handle.get()).ok());
  EXPECT_FALSE(bank.State(a)->switching);
  EXPECT_EQ(LastOutput(), (std::vector<uint8_t>{0x02, 0x00, 0, 0, 0, 0, 0, 0, 0}));

  const control::InfoResult info = control::ReadInfo(handle.get());
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(info.identity.path, a);
  EXPECT_EQ(info.identity.serial, "TVX0001");
  EXPECT_EQ(info.outputReportLength, 9);
}

TEST_F(ControlTest, FailedTransfersSayWhichFailed) {
  const std::string a = bank.Attach();
  control::SwitchHandle handle = OpenOnly();
  bank.Detach(a);
  EXPECT_EQ(control::SendPattern(handle.get(), {true}).failure, Failure::TransferFailed);
  EXPECT_EQ(control::SendRate(handle.get(), 10).failure, Failure::TransferFailed);
  EXPECT_EQ(control::Start(handle.get()).failure, Failure::TransferFailed);
  EXPECT_EQ(control::Stop(handle.get()).failure, Failure::TransferFailed);
  EXPECT_EQ(control::ReadDuty(handle.get()).failure, Failure::TransferFailed);
}

}  // namespace
