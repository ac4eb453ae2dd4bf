// Each library operation a command uses fails in turn: the command shows its
// message or stays silent, and the dialog and the switch are left as they were.
#include <algorithm>

#include "command_fixture.h"

namespace {

struct FailureCase {
  CommandButton button;
  HidOperation failing;
  QString message;  // empty: the failure is silent
};
void PrintTo(const FailureCase& x, std::ostream* os) {
  *os << x.button.name << " with " << HidOperationName(x.failing) << " failing";
}

std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  // The four commands whose written report goes unreported when it fails.
  for (int id : {IDC_PATH_MODE, IDC_SET_PATH, IDC_SET_RATE, IDC_ENABLE_SWITCHING}) {
    const CommandButton button =
        *std::find_if(std::begin(kCommandButtons), std::end(kCommandButtons),
                      [id](const CommandButton& b) { return b.id == id; });
    cases.push_back({button, HidOperation::GetOutputReportBufferLength, {}});
    cases.push_back({button, HidOperation::SetOutputReport_Interrupt, {}});
    cases.push_back({button, HidOperation::IsOpened, kConnectFirst});
  }
  const CommandButton reset{IDC_RESET_J2, "ResetJ2"};
  cases.push_back({reset, HidOperation::GetOutputReportBufferLength, kResetFailed});
  cases.push_back({reset, HidOperation::SetOutputReport_Interrupt, kResetFailed});
  cases.push_back({reset, HidOperation::IsOpened, kConnectFirst});
  const CommandButton duty{IDC_CALC_DUTY, "CalcDuty"};
  cases.push_back({duty, HidOperation::GetInputReportBufferLength, kDutyFailed});
  cases.push_back({duty, HidOperation::GetInputReport_Control, kDutyFailed});
  cases.push_back({duty, HidOperation::IsOpened, kConnectFirst});
  return cases;
}

class LibraryFailureTest : public CommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LibraryFailureTest, ShowsItsMessageOrNothingAndChangesNothing) {
  const FailureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  // A first read puts a known figure in the duty-cycle field; then the
  // switch would answer another one, which must not show.
  bank.SetDutyCycleReply(path, 37);
  Press(IDC_CALC_DUTY);
  ASSERT_EQ(DutyText(), QStringLiteral("37"));
  bank.SetDutyCycleReply(path, 64);
  // A frequency that only a successful read would rewrite.
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("010")));
  bank.ClearLog();
  const std::string look = Look();
  const std::string firmware = FirmwareState();

  bank.FailAlways(c.failing);
  Press(c.button.id);
  bank.ClearFailures();

  if (c.message.isEmpty()) {
    EXPECT_TRUE(boxes->Texts().empty());
  } else {
    EXPECT_EQ(boxes->Texts(), std::vector<QString>{c.message});
    EXPECT_EQ(boxes->Shown()[0].owner, dlg.get());
  }
  EXPECT_EQ(Look(), look);
  EXPECT_EQ(FirmwareState(), firmware);
  EXPECT_EQ(dlg->m_dutyCycleJ2, 37);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
  for (const ReportRecord& r : bank.Log()) EXPECT_NE(r.status, HID_DEVICE_SUCCESS);

  // Still connected and working once the library recovers.
  boxes->Clear();
  bank.ClearLog();
  Press(c.button.id);
  EXPECT_TRUE(boxes->Texts().empty());
  ASSERT_EQ(bank.Log().size(), 1u);
  EXPECT_EQ(bank.Log()[0].status, HID_DEVICE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, LibraryFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& tc) {
                           return std::string(tc.param.button.name) + "_" +
                                  HidOperationName(tc.param.failing);
                         });

// A switch whose reports are too short for their fields gets nothing; the
// commands that report failures say so, the others stay silent.
struct ShortReportCase {
  CommandButton button;
  QString message;
};
void PrintTo(const ShortReportCase& x, std::ostream* os) { *os << x.button.name; }

class ShortReportTest : public CommandTest,
                        public ::testing::WithParamInterface<ShortReportCase> {};

TEST_P(ShortReportTest, SendsNothing) {
  const ShortReportCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected(8, 1));
  const std::string look = Look();
  const std::string firmware = FirmwareState();

  Press(c.button.id);

  if (c.message.isEmpty()) {
    EXPECT_TRUE(boxes->Texts().empty());
  } else {
    EXPECT_EQ(boxes->Texts(), std::vector<QString>{c.message});
  }
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(Look(), look);
  EXPECT_EQ(FirmwareState(), firmware);
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, ShortReportTest,
    ::testing::Values(ShortReportCase{{IDC_PATH_MODE, "PathMode"}, {}},
                      ShortReportCase{{IDC_SET_PATH, "SetPath"}, {}},
                      ShortReportCase{{IDC_SET_RATE, "SetRate"}, {}},
                      ShortReportCase{{IDC_ENABLE_SWITCHING, "EnableSwitching"}, {}},
                      ShortReportCase{{IDC_RESET_J2, "ResetJ2"}, kResetFailed},
                      ShortReportCase{{IDC_CALC_DUTY, "CalcDuty"}, kDutyFailed}),
    [](const auto& tc) { return std::string(tc.param.button.name); });

}  // namespace
