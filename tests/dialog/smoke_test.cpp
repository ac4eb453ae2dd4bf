/*
 * Two short checks on the emulated bank: a single listed switch connects and a rate of 1 ends up
 * as the bank's last logged write, and a rate of 0 confirmed with Return is refused.
 */
#include "tests/support/dialog_test.h"

TEST_F(DialogTest, ConnectsAndSendsRate) {
  const std::string path = bank.Attach();
  Open();
  ASSERT_EQ(List()->count(), 1);
  Click(IDC_CONNECT);
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  SetRateText("1");
  Click(IDC_SET_RATE);
  ASSERT_FALSE(bank.Log().empty());
  EXPECT_EQ(bank.Log().back().bytes, (std::vector<uint8_t>{3, 1, 0x90, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(DialogTest, RangeMessageOnZero) {
  Open();
  SetRateText("0");
  QTest::keyClick(Control<QLineEdit>(IDC_RATE), Qt::Key_Return);
  ASSERT_EQ(boxes->Texts().size(), 1u);
  EXPECT_EQ(boxes->Texts()[0], "Enter an integer between 1 and 250.");
  EXPECT_TRUE(Win()->isVisible());
}
