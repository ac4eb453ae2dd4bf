// What every command checks before it exchanges anything: a valid frequency
// first, then an open switch.
#include <QApplication>

#include "tests/commands/command_fixture.h"

namespace {

// Library calls that any exchange with the switch would make.
int ExchangeCalls(const EmulatedSwitchBank& bank) {
  return bank.CallCount(HidOperation::GetOutputReportBufferLength) +
         bank.CallCount(HidOperation::GetInputReportBufferLength) +
         bank.CallCount(HidOperation::SetOutputReport_Interrupt) +
         bank.CallCount(HidOperation::GetInputReport_Control);
}

struct BadRate {
  const char* name;
  const char* typed;
  QString message;
};
void PrintTo(const BadRate& x, std::ostream* os) { *os << x.name; }

const BadRate kBadRates[] = {
    {"Empty", "", texts::kEnterInteger},
    {"Zero", "0", texts::kEnterRange},
    {"AboveRange", "251", texts::kEnterRange},
};

class InvalidRateTest : public CommandTest,
                        public ::testing::WithParamInterface<std::tuple<CommandRow, BadRate>> {};

// An invalid frequency stops every command, even those that do not use it.
TEST_P(InvalidRateTest, StopsWithTheMessageAndSendsNothing) {
  const auto& [button, rate] = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ASSERT_NO_FATAL_FAILURE(TypeRate(QString::fromLatin1(rate.typed)));
  const int openedCalls = bank.CallCount(HidOperation::IsOpened);
  const int exchangeCalls = ExchangeCalls(bank);
  const std::string firmware = FirmwareState();

  Click(button.id);

  EXPECT_EQ(boxes->Texts(), std::vector<QString>{rate.message});
  auto* rateEdit = Control<QLineEdit>(IDC_RATE);
  EXPECT_EQ(Win()->focusWidget(), rateEdit);
  EXPECT_EQ(rateEdit->selectedText(), rateEdit->text());
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(ExchangeCalls(bank), exchangeCalls);
  // Validation comes first: the switch is not even asked whether it is open.
  EXPECT_EQ(bank.CallCount(HidOperation::IsOpened), openedCalls);
  EXPECT_EQ(FirmwareState(), firmware);
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(AllCommands, InvalidRateTest,
                         ::testing::Combine(::testing::ValuesIn(kCommands),
                                            ::testing::ValuesIn(kBadRates)),
                         [](const auto& tc) {
                           return std::string(std::get<0>(tc.param).name) + "_" +
                                  std::get<1>(tc.param).name;
                         });

class NoDeviceTest : public CommandTest, public ::testing::WithParamInterface<CommandRow> {};

// The buttons are disabled while disconnected; enabled anyway, every command
// asks for a connection and sends nothing.
TEST_P(NoDeviceTest, AsksToConnectFirst) {
  bank.Attach();
  Open();
  ASSERT_FALSE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  dlg->SetCommandButtonsEnabled(true);
  const int exchangeCalls = ExchangeCalls(bank);

  Click(GetParam().id);

  ASSERT_EQ(boxes->Shown().size(), 1u);
  const ShownMessage& shown = boxes->Shown()[0];
  EXPECT_EQ(shown.text, texts::kConnectFirst);
  EXPECT_EQ(shown.icon, QMessageBox::Warning);
  EXPECT_EQ(shown.caption, QCoreApplication::applicationName());
  EXPECT_EQ(shown.owner, Win());
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(ExchangeCalls(bank), exchangeCalls);
  EXPECT_FALSE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_EQ(DutyText(), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(AllCommands, NoDeviceTest, ::testing::ValuesIn(kCommands),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Validation comes before the connection check: with both wrong, only the
// validation message is shown.
TEST_F(CommandTest, InvalidRateWithoutDeviceShowsOnlyTheValidationMessage) {
  Open();
  dlg->SetCommandButtonsEnabled(true);
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("0")));
  for (const CommandRow& b : kCommands) {
    boxes->Clear();
    Click(b.id);
    EXPECT_EQ(boxes->Texts(), std::vector<QString>{texts::kEnterRange}) << b.name;
  }
}

// The radio button enables the step inputs before its checks, so they are
// enabled even when it then stops. Nothing in the program disables them; the
// test does.
struct StopCase {
  const char* name;
  bool connected;
  const char* typed;
  QString message;
};
void PrintTo(const StopCase& x, std::ostream* os) { *os << x.name; }

class PathModeEnablesInputsTest : public CommandTest,
                                  public ::testing::WithParamInterface<StopCase> {};

TEST_P(PathModeEnablesInputsTest, EnablesStepInputsEvenWhenStopped) {
  const StopCase& c = GetParam();
  if (c.connected) {
    ASSERT_NO_FATAL_FAILURE(OpenConnected());
  } else {
    Open();
    dlg->SetCommandButtonsEnabled(true);
  }
  ASSERT_NO_FATAL_FAILURE(TypeRate(QString::fromLatin1(c.typed)));
  Control<QWidget>(IDC_STEP_COUNT)->setEnabled(false);
  for (int id : kStepCheckIds) Control<QWidget>(id)->setEnabled(false);

  Click(IDC_PATH_MODE);

  EXPECT_EQ(boxes->Texts(), std::vector<QString>{c.message});
  EXPECT_TRUE(Control<QWidget>(IDC_STEP_COUNT)->isEnabled());
  for (int id : kStepCheckIds) EXPECT_TRUE(Control<QWidget>(id)->isEnabled()) << id;
  EXPECT_TRUE(bank.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Stops, PathModeEnablesInputsTest,
                         ::testing::Values(StopCase{"InvalidRate", true, "", texts::kEnterInteger},
                                           StopCase{"NoDevice", false, "10", texts::kConnectFirst}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
