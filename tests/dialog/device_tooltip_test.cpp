// Telling switches apart: the device list's tooltips name each switch's
// path, serial number, manufacturer and product, fetched only when a tooltip
// is about to show. Driven by hovering the mouse, as a person does.
#include <functional>
#include <map>
#include <optional>

#include "tests/support/dialog_test.h"

namespace {

constexpr int kOps = kHidOperationCount;

const QString kSerialLine = QStringLiteral("\nSerial number: ");
const QString kManufacturerLine = QStringLiteral("\nManufacturer: Orvane");
const QString kProductLine = QStringLiteral("\nProduct: Tavolix USB switch (emulated)");

class DeviceToolTipTest : public DialogTest {
 public:
  std::map<HidOperation, int> Counts() const {
    std::map<HidOperation, int> counts;
    for (int i = 0; i < kOps; ++i) {
      const auto op = static_cast<HidOperation>(i);
      counts[op] = bank.CallCount(op);
    }
    return counts;
  }
};

// What the emulated switch has to give, against the tooltip shown.
struct StringCase {
  const char* name;
  std::function<void(EmulatedSwitchBank&, const std::string& path)> arrange;
  QString wantAfterPath;  // the tooltip's lines after "Path: <path>"
};

const StringCase kStringCases[] = {
    {"all strings", [](EmulatedSwitchBank&, const std::string&) {},
     kSerialLine + QStringLiteral("TVX0001") + kManufacturerLine + kProductLine},
    {"no serial number",
     [](EmulatedSwitchBank& bank, const std::string& path) {
       bank.SetDeviceString(path, HID_STRING_SERIAL, std::nullopt);
     },
     kManufacturerLine + kProductLine},
    {"empty serial number",
     [](EmulatedSwitchBank& bank, const std::string& path) {
       bank.SetDeviceString(path, HID_STRING_SERIAL, "");
     },
     kManufacturerLine + kProductLine},
    {"no strings at all",
     [](EmulatedSwitchBank& bank, const std::string& path) {
       for (uint8_t type : {HID_STRING_SERIAL, HID_STRING_MANUFACTURER, HID_STRING_PRODUCT})
         bank.SetDeviceString(path, type, std::nullopt);
     },
     QString()},
    // The tooltip asks for the path (lookup), then serial, manufacturer, product.
    {"serial number read fails",
     [](EmulatedSwitchBank& bank, const std::string&) {
       bank.FailNext(HidOperation::GetHidString, 1, 1);
     },
     kManufacturerLine + kProductLine},
    {"product read fails",
     [](EmulatedSwitchBank& bank, const std::string&) {
       bank.FailNext(HidOperation::GetHidString, 1, 3);
     },
     kSerialLine + QStringLiteral("TVX0001") + kManufacturerLine},
    {"every string read fails",
     [](EmulatedSwitchBank& bank, const std::string&) {
       bank.FailAlways(HidOperation::GetHidString);
     },
     QString()},
    {"product too long for any buffer",
     [](EmulatedSwitchBank& bank, const std::string& path) {
       bank.SetDeviceString(path, HID_STRING_PRODUCT, std::string(4096, 'x'));
     },
     kSerialLine + QStringLiteral("TVX0001") + kManufacturerLine},
    {"markup and non-ASCII text shown as they are",
     [](EmulatedSwitchBank& bank, const std::string& path) {
       bank.SetDeviceString(path, HID_STRING_MANUFACTURER, "<b>M\xC3\xBCller</b> & Co");
     },
     kSerialLine + QStringLiteral("TVX0001") +
         QString::fromUtf8("\nManufacturer: <b>M\xC3\xBCller</b> & Co") + kProductLine},
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class DeviceToolTipTableTest : public DeviceToolTipTest,
                               public ::testing::WithParamInterface<StringCase> {};

TEST_P(DeviceToolTipTableTest, ClosedListShowsWhatTheSwitchGives) {
  const std::string path = bank.Attach();
  Open();
  GetParam().arrange(bank, path);
  EXPECT_EQ(HoverClosedList(), QStringLiteral("Path: ") + Shown(path) + GetParam().wantAfterPath);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{path}));
}

TEST_P(DeviceToolTipTableTest, ListItemShowsWhatTheSwitchGives) {
  const std::string path = bank.Attach();
  Open();
  // Dropping the list down refreshes it; the strings are read only after.
  DropDown();
  GetParam().arrange(bank, path);
  EXPECT_EQ(HoverDroppedDownItem(0),
            QStringLiteral("Path: ") + Shown(path) + GetParam().wantAfterPath);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{path}));
  bank.ClearFailures();
  CloseUpWith(Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(Strings, DeviceToolTipTableTest, ::testing::ValuesIn(kStringCases),
                         [](const auto& param) { return TestName(param.param.name); });

// Two identical switches told apart: each item, and the closed list on the
// chosen one, names its own switch, also past an unreadable path that puts
// list positions and library indexes out of step.
TEST_F(DeviceToolTipTest, EachItemNamesItsOwnSwitch) {
  const std::string hidden = bank.Attach();
  const std::string first = bank.Attach();
  const std::string second = bank.Attach();
  bank.SetPathReadable(hidden, false);
  Open();
  ASSERT_EQ(ListItems(), Shown(std::vector<std::string>{first, second}));

  const QString firstTip = QStringLiteral("Path: ") + Shown(first) + kSerialLine + "TVX0002" +
                           kManufacturerLine + kProductLine;
  const QString secondTip = QStringLiteral("Path: ") + Shown(second) + kSerialLine + "TVX0003" +
                            kManufacturerLine + kProductLine;
  EXPECT_EQ(HoverItem(0), firstTip);
  EXPECT_EQ(HoverItem(1), secondTip);
  EXPECT_EQ(HoverClosedList(), firstTip);
  Choose(1);
  EXPECT_EQ(HoverClosedList(), secondTip);

  // Connected, the list is disabled and still names the open switch.
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  EXPECT_EQ(HoverClosedList(), secondTip);
}

TEST_F(DeviceToolTipTest, EmptyListShowsNoTooltip) {
  Open();
  EXPECT_TRUE(HoverClosedList().isNull());
}

// A refresh makes the calls it always made: the count before every pass and
// one path per switch, nothing else; the tooltip's strings come only when it
// shows.
TEST_F(DeviceToolTipTest, RefreshReadsOnlyPathsAndTooltipReadsTheRest) {
  const std::vector<std::string> paths{bank.Attach(), bank.Attach(), bank.Attach()};
  Open();

  const auto before = Counts();
  DropDown();
  ASSERT_TRUE(List()->IsDroppedDown());
  const auto afterRefresh = Counts();
  CloseUpWith(Qt::Key_Escape);
  for (int i = 0; i < kOps; ++i) {
    const auto op = static_cast<HidOperation>(i);
    SCOPED_TRACE(HidOperationName(op));
    const int made = afterRefresh.at(op) - before.at(op);
    if (op == HidOperation::GetNumHidDevices) {
      EXPECT_EQ(made, 4);
    } else if (op == HidOperation::GetHidString) {
      EXPECT_EQ(made, 3);
    } else {
      EXPECT_EQ(made, 0);
    }
  }
  EXPECT_EQ(ListItems(), Shown(paths));

  // Hovering item 2: its lookup (the count and the path of items 0 to 2)
  // and its three strings.
  DropDown();
  const auto beforeTip = Counts();
  EXPECT_FALSE(HoverDroppedDownItem(2).isNull());
  const auto afterTip = Counts();
  CloseUpWith(Qt::Key_Escape);
  for (int i = 0; i < kOps; ++i) {
    const auto op = static_cast<HidOperation>(i);
    SCOPED_TRACE(HidOperationName(op));
    const int made = afterTip.at(op) - beforeTip.at(op);
    if (op == HidOperation::GetNumHidDevices) {
      EXPECT_EQ(made, 3);
    } else if (op == HidOperation::GetHidString) {
      EXPECT_EQ(made, 3 + 3);
    } else {
      EXPECT_EQ(made, 0);
    }
  }
  EXPECT_EQ(ListItems(), Shown(paths));
}

}  // namespace
