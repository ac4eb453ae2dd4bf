// Each library operation a command uses fails in turn: the command shows its
// message or stays silent, and the dialog and the switch are left as they were.
#include "tests/commands/command_fixture.h"

namespace {

struct FailureCase {
  CommandRow command;
  CommandFailure failure;
};
void PrintTo(const FailureCase& x, std::ostream* os) {
  *os << x.command.name << " with " << HidOperationName(x.failure.op) << " failing";
}

// Every library call of every command, from the command table.
std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  for (const CommandRow& c : kCommands) {
    for (const CommandFailure& f : FailuresOf(c)) cases.push_back({c, f});
  }
  return cases;
}

class LibraryFailureTest : public CommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LibraryFailureTest, ShowsItsMessageOrNothingAndChangesNothing) {
  const FailureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  // A first read puts a known figure in the duty-cycle field; then the
  // switch would answer another one, which must not show.
  bank.SetDutyCycleReply(connectedPath, 37);
  Click(IDC_CALC_DUTY);
  ASSERT_EQ(DutyText(), QStringLiteral("37"));
  bank.SetDutyCycleReply(connectedPath, 64);
  // A frequency that only a successful read would rewrite.
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("010")));
  bank.ClearLog();
  const DialogLook look = CurrentLook();
  const std::string firmware = FirmwareState();

  bank.FailAlways(c.failure.op);
  Click(c.command.id);
  bank.ClearFailures();

  if (c.failure.message.isEmpty()) {
    EXPECT_TRUE(boxes->Texts().empty());
  } else {
    EXPECT_EQ(boxes->Texts(), std::vector<QString>{c.failure.message});
    EXPECT_EQ(boxes->Shown()[0].owner, Win());
  }
  EXPECT_EQ(CurrentLook(), look);
  EXPECT_EQ(FirmwareState(), firmware);
  EXPECT_EQ(dlg->m_dutyCycleJ2, 37);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
  EXPECT_EQ(bank.Log().size(), static_cast<size_t>(c.failure.reportsHanded));
  for (const ReportRecord& r : bank.Log()) EXPECT_NE(r.status, HID_DEVICE_SUCCESS);

  // Still connected and working once the library recovers.
  boxes->Clear();
  bank.ClearLog();
  Click(c.command.id);
  EXPECT_TRUE(boxes->Texts().empty());
  ASSERT_EQ(bank.Log().size(), 1u);
  EXPECT_EQ(bank.Log()[0].status, HID_DEVICE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, LibraryFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& tc) {
                           return std::string(tc.param.command.name) + "_" +
                                  HidOperationName(tc.param.failure.op);
                         });

// A switch whose reports are too short for their fields gets nothing; the
// commands that report failures say so, the others stay silent.
class ShortReportTest : public CommandTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(ShortReportTest, SendsNothing) {
  const CommandRow& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected(8, 1));
  const DialogLook look = CurrentLook();
  const std::string firmware = FirmwareState();

  Click(c.id);

  if (c.failed.isEmpty()) {
    EXPECT_TRUE(boxes->Texts().empty());
  } else {
    EXPECT_EQ(boxes->Texts(), std::vector<QString>{c.failed});
  }
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(CurrentLook(), look);
  EXPECT_EQ(FirmwareState(), firmware);
}

INSTANTIATE_TEST_SUITE_P(AllCommands, ShortReportTest, ::testing::ValuesIn(kCommands),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A failed duty-cycle read leaves the typed fields as they are; a
// successful one rewrites them (duty_cycle_test.cpp).
TEST_F(CommandTest, FailedReadLeavesTheFieldsAsTyped) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("010")));
  bank.SetDutyCycleReply(connectedPath, 42);
  bank.FailNext(HidOperation::GetInputReport_Control);

  Click(IDC_CALC_DUTY);

  EXPECT_EQ(boxes->Texts(), std::vector<QString>{texts::kDutyFailed});
  EXPECT_EQ(RateText(), QStringLiteral("010"));
  EXPECT_EQ(DutyText(), QStringLiteral("0"));
}

}  // namespace
