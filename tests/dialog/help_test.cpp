// F1 when no switch is listed or Connect opened nothing: the help says what
// to check, and the dialog's own messages stay as they are.
#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/dialog_test.h"

namespace {

// Each case expects either hint to appear or not as a whole substring of the F1 text, so only
// these openings are matched.
const QString kCableHint = QStringLiteral("No switch is listed. Check the USB cable");
const QString kAccessHint =
    QStringLiteral("Connect failed. Check that the udev rule 70-tavolix.rules");

// One state to reach before F1, the hints its help must contain, and the message boxes reaching it
// must have shown.
struct HelpCase {
  const char* name;
  std::function<void(DialogTest&)> before;  // runs on the open, active dialog
  bool cable;
  bool access;
  std::vector<QString> messagesBefore;  // the dialog's own messages, exactly
};

// Lets gtest print a failing case by its name.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public DialogTest, public ::testing::WithParamInterface<HelpCase> {};

const HelpCase kHelpCases[] = {
    {"nothing listed", [](DialogTest&) {}, true, false, {}},
    {"nothing listed, Connect clicked", [](DialogTest& t) { t.ClickConnect(); }, true, true, {}},
    {"switch listed", [](DialogTest& t) { t.switches.Plug("/dev/hidraw4"); }, false, false, {}},
    {"open refused",
     [](DialogTest& t) {
       t.switches.Plug("/dev/hidraw4");
       // Every open fails, so Connect reports the failure and the help must point at access.
       t.bank.FailAlways(HidOperation::Open);
       t.ClickConnect();
     },
     false,
     true,
     {QStringLiteral("Failed to connect to /dev/hidraw4.")}},
    {"open refused, then connected",
     [](DialogTest& t) {
       t.switches.Plug("/dev/hidraw4");
       // Only the first open fails: the second click connects, so the access hint goes while the
       // earlier message stays.
       t.bank.FailNext(HidOperation::Open);
       t.ClickConnect();
       t.ClickConnect();
     },
     false,
     false,
     {QStringLiteral("Failed to connect to /dev/hidraw4.")}},
    {"connected, then unplugged",
     [](DialogTest& t) {
       t.switches.Plug("/dev/hidraw4");
       t.ClickConnect();
       // With the open switch gone nothing is listed, so the cable hint is back.
       t.switches.Unplug("/dev/hidraw4");
     },
     true,
     false,
     {}},
};

TEST_P(HelpTest, F1SaysWhatToCheck) {
  OpenActive();
  GetParam().before(*this);
  EXPECT_EQ(boxes->Texts(), GetParam().messagesBefore);
  // Cleared so that the single box counted after F1 is the help itself.
  boxes->Clear();
  // F1 is sent only once the dialog is active again, after any message box shown by the case's
  // steps.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
  Key(Qt::Key_F1);

  ASSERT_EQ(boxes->Shown().size(), 1u);
  const ShownMessage& help = boxes->Shown()[0];
  EXPECT_EQ(help.icon, QMessageBox::Information);
  EXPECT_TRUE(help.text.startsWith(QStringLiteral("1. Choose a switch in the list")));
  EXPECT_EQ(help.text.contains(kCableHint), GetParam().cable) << help.text.toStdString();
  EXPECT_EQ(help.text.contains(kAccessHint), GetParam().access) << help.text.toStdString();
  if (GetParam().access) {
    EXPECT_TRUE(help.text.contains(QStringLiteral("unplug the switch and plug it back in")));
    EXPECT_TRUE(help.text.contains(QStringLiteral("\"When access is denied\"")));
  }
}

INSTANTIATE_TEST_SUITE_P(States, HelpTest, ::testing::ValuesIn(kHelpCases),
                         [](const auto& param) { return TestName(param.param.name); });

}  // namespace
