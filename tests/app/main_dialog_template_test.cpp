// The main dialog as built: every control's kind, number, text, place and
// tab order, the caption and size, and the step-count items.
#include <QGroupBox>
#include <QRadioButton>

#include <QLabel>

#include "dialog_test.h"

using MainDialogTest = DialogTest;

namespace {

using ui::ControlKind;

// Expected controls, in template order.
struct ExpectedControl {
  int number;         // -1: no number
  const char* name;   // objectName; empty for unnamed statics and group boxes
  ControlKind kind;
  bool tabStop;
  const char* text;
  int x, y, w, h;     // dialog units
};

// clang-format off
const ExpectedControl kControls[] = {
    {-1,   "",                     ControlKind::GroupBox,         false, "Connection",              7,   7,   293, 44},
    {1000, "IDC_DEVICE_LIST",      ControlKind::ComboBox,         true,  "",                        12,  18,  271, 30},
    {1001, "IDC_CONNECT",          ControlKind::PushLikeCheckBox, true,  "&Connect",                15,  34,  264, 13},
    {-1,   "",                     ControlKind::GroupBox,         false, "Select Path",             7,   51,  138, 113},
    {1002, "IDC_PATH_MODE",        ControlKind::RadioButton,      false, "Choose Steps and Control", 12, 63,  99,  10},
    {1043, "IDC_SET_PATH",         ControlKind::PushButton,       true,  "Set",                     115, 60,  26,  14},
    {-1,   "",                     ControlKind::Static,           false, "Number of Steps:",        49,  81,  57,  8},
    {1005, "IDC_STEP_COUNT",       ControlKind::ComboBox,         true,  "",                        115, 78,  26,  30},
    {-1,   "",                     ControlKind::Static,           false, "Control:",                16,  96,  27,  10},
    {1004, "IDC_STEP_CHECK_1",     ControlKind::CheckBox,         true,  "",                        47,  95,  10,  10},
    {1034, "IDC_STEP_LABEL_1",     ControlKind::Static,           false, "1",                       49,  106, 8,   8},
    {1012, "IDC_STEP_CHECK_2",     ControlKind::CheckBox,         true,  "",                        59,  95,  10,  10},
    {1035, "IDC_STEP_LABEL_2",     ControlKind::Static,           false, "2",                       61,  106, 8,   8},
    {1014, "IDC_STEP_CHECK_3",     ControlKind::CheckBox,         true,  "",                        71,  95,  10,  10},
    {1036, "IDC_STEP_LABEL_3",     ControlKind::Static,           false, "3",                       73,  106, 8,   8},
    {1016, "IDC_STEP_CHECK_4",     ControlKind::CheckBox,         true,  "",                        83,  95,  10,  10},
    {1037, "IDC_STEP_LABEL_4",     ControlKind::Static,           false, "4",                       85,  106, 8,   8},
    {1018, "IDC_STEP_CHECK_5",     ControlKind::CheckBox,         true,  "",                        95,  95,  10,  10},
    {1038, "IDC_STEP_LABEL_5",     ControlKind::Static,           false, "5",                       97,  106, 8,   8},
    {1020, "IDC_STEP_CHECK_6",     ControlKind::CheckBox,         true,  "",                        107, 95,  10,  10},
    {1039, "IDC_STEP_LABEL_6",     ControlKind::Static,           false, "6",                       109, 106, 8,   8},
    {1022, "IDC_STEP_CHECK_7",     ControlKind::CheckBox,         true,  "",                        119, 95,  10,  10},
    {1040, "IDC_STEP_LABEL_7",     ControlKind::Static,           false, "7",                       121, 106, 8,   8},
    {1024, "IDC_STEP_CHECK_8",     ControlKind::CheckBox,         true,  "",                        131, 95,  10,  10},
    {1041, "IDC_STEP_LABEL_8",     ControlKind::Static,           false, "8",                       133, 106, 8,   8},
    {-1,   "",                     ControlKind::GroupBox,         false, "Switching Rate",          151, 52,  138, 31},
    {-1,   "",                     ControlKind::Static,           false, "Frequency:",              159, 65,  39,  10},
    {1026, "IDC_RATE",             ControlKind::Edit,             true,  "",                        201, 63,  40,  14},
    {-1,   "",                     ControlKind::Static,           false, "Hz",                      243, 66,  9,   8},
    {1042, "IDC_SET_RATE",         ControlKind::PushButton,       true,  "Set",                     257, 63,  26,  14},
    {1032, "IDC_CALC_DUTY",        ControlKind::PushButton,       true,  "Calculate Duty Cycle",    168, 118, 85,  17},
    {1030, "IDC_ENABLE_SWITCHING", ControlKind::PushButton,       true,  "Enable Switching",        14,  141, 123, 14},
    {1031, "IDC_RESET_J2",         ControlKind::PushButton,       true,  "Reset (J2 On)",           153, 141, 134, 14},
    {-1,   "",                     ControlKind::Static,           false, "Switch Rate can be set from 1 - 250 Hz", 156, 87, 133, 18},
    {1028, "IDC_DUTY_J2",          ControlKind::Edit,             true,  "",                        211, 101, 27,  14},
    {-1,   "",                     ControlKind::Static,           false, "J2 Duty Cycle:",          160, 103, 48,  8},
    {-1,   "",                     ControlKind::Static,           false, "%",                       246, 102, 8,   8},
    {-1,   "",                     ControlKind::Static,           false, "Unchecked = J2 On  J3 Off", 16, 119, 96,  8},
    {-1,   "",                     ControlKind::Static,           false, "Checked =    J3 On  J2 Off", 16, 129, 90, 8},
    {-1,   "",                     ControlKind::Static,           false, "    Step:",               16,  106, 27,  10},
};
// clang-format on

// Qt class that stands for each kind.
const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::GroupBox: return "QGroupBox";
    case ControlKind::ComboBox: return "ui::ComboBox";
    case ControlKind::PushLikeCheckBox: return "ui::PushLikeCheckBox";
    case ControlKind::RadioButton: return "QRadioButton";
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::Static: return "QLabel";
    case ControlKind::CheckBox: return "QCheckBox";
    case ControlKind::Edit: return "ui::Edit";
    default: return "?";
  }
}

// Text a control shows, whatever its class.
QString TextOf(QWidget* w) {
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  return {};
}

class MainDialogTemplateTest : public MainDialogTest {
 protected:
  // The template's controls: children of the dialog made from a template row, in creation order.
  std::vector<QWidget*> TemplateControls() const {
    std::vector<QWidget*> controls;
    for (QObject* child : dlg->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && w->property("uiKind").isValid()) controls.push_back(w);
    }
    return controls;
  }
};

TEST_F(MainDialogTemplateTest, ControlsMatchTheTableInOrder) {
  Open();
  const std::vector<QWidget*> controls = TemplateControls();
  ASSERT_EQ(controls.size(), std::size(kControls));
  for (size_t i = 0; i < controls.size(); ++i) {
    const ExpectedControl& e = kControls[i];
    QWidget* w = controls[i];
    SCOPED_TRACE(testing::Message() << "control #" << i + 1 << " " << e.name << " \"" << e.text << "\"");
    EXPECT_STREQ(w->metaObject()->className(), ClassOf(e.kind));
    EXPECT_EQ(w->property("uiKind").toInt(), static_cast<int>(e.kind));
    EXPECT_EQ(w->objectName(), QString::fromLatin1(e.name));
    if (e.number >= 0) {
      EXPECT_EQ(dlg->GetDlgItem(e.number), w);
    }
    EXPECT_EQ(TextOf(w), QString::fromLatin1(e.text));
    EXPECT_EQ(bool(w->focusPolicy() & Qt::TabFocus), e.tabStop);

    const QRect expected = dlg->MapDialogRect(QRect(e.x, e.y, e.w, e.h));
    if (e.kind == ControlKind::ComboBox) {
      // The template's height is the dropped-down list's; the closed list may be lower.
      EXPECT_EQ(w->x(), expected.x());
      EXPECT_EQ(w->y(), expected.y());
      EXPECT_EQ(w->width(), expected.width());
      EXPECT_GT(w->height(), 0);
      EXPECT_LE(w->height(), expected.height());
    } else {
      EXPECT_EQ(w->geometry(), expected);
    }
  }
}

TEST_F(MainDialogTemplateTest, ControlStylesThatChangeBehaviour) {
  Open();
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isCheckable());
  EXPECT_FALSE(Control<QLineEdit>(IDC_RATE)->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>(IDC_DUTY_J2)->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>(IDC_RATE)->hasFrame());
  EXPECT_TRUE(Control<QLineEdit>(IDC_DUTY_J2)->hasFrame());
  for (int id : {IDC_DEVICE_LIST, IDC_STEP_COUNT}) EXPECT_FALSE(Control<QComboBox>(id)->isEditable());
  // Push buttons never take Enter for themselves as default buttons.
  for (int id : {IDC_CONNECT, IDC_SET_PATH, IDC_SET_RATE, IDC_CALC_DUTY, IDC_ENABLE_SWITCHING, IDC_RESET_J2}) {
    EXPECT_FALSE(Control<QPushButton>(id)->autoDefault()) << id;
    EXPECT_FALSE(Control<QPushButton>(id)->isDefault()) << id;
  }
}

TEST_F(MainDialogTemplateTest, FocusChainFollowsTemplateTabStops) {
  Open();
  QStringList expected;
  for (const ExpectedControl& e : kControls)
    if (e.tabStop) expected << QString::fromLatin1(e.name);

  QStringList chain;
  for (QWidget* w = dlg->nextInFocusChain(); w != dlg.get(); w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && dlg->isAncestorOf(w) && !w->isWindow())
      chain << w->objectName();
  }
  EXPECT_EQ(chain, expected);
}

// Tab and Shift+Tab visit the enabled, visible tab stops in template order.
struct TabWalkCase {
  const char* label;
  bool connected;
  std::vector<int> order;
};

void PrintTo(const TabWalkCase& c, std::ostream* os) { *os << c.label; }

class MainDialogTabWalkTest : public MainDialogTest,
                              public ::testing::WithParamInterface<TabWalkCase> {};

TEST_P(MainDialogTabWalkTest, TabAndBacktabVisitTabStopsInOrder) {
  const TabWalkCase& c = GetParam();
  if (c.connected) {
    OpenConnected();
  } else {
    OpenActive();
  }
  Focus(c.order.front());
  for (size_t i = 1; i <= c.order.size(); ++i) {
    Key(Qt::Key_Tab);
    const int want = c.order[i % c.order.size()];
    ASSERT_EQ(QApplication::focusWidget(), Control(want)) << "after Tab " << i;
  }
  for (size_t i = c.order.size(); i-- > 0;) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Control(c.order[i])) << "after Shift+Tab to #" << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, MainDialogTabWalkTest,
    ::testing::Values(
        // No switch: the command buttons are disabled and skipped.
        TabWalkCase{"disconnected", false,
                    {1000, 1001, 1005, 1004, 1012, 1014, 1016, 1018, 1020, 1022, 1024, 1026, 1028}},
        // Connected: the device list is disabled, the command buttons take their turns.
        TabWalkCase{"connected", true,
                    {1001, 1043, 1005, 1004, 1012, 1014, 1016, 1018, 1020, 1022, 1024, 1026, 1042,
                     1032, 1030, 1031, 1028}}));

TEST_F(MainDialogTemplateTest, StepCountHoldsOneToEight) {
  Open();
  auto* steps = Control<QComboBox>(1005);
  ASSERT_EQ(steps->count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(steps->itemText(i), QString::number(i + 1));
}

TEST_F(MainDialogTemplateTest, CaptionSizeAndFrame) {
  Open();
  EXPECT_EQ(dlg->windowTitle(), "Orvane Tavolix");
  const QSize size = dlg->MapDialogRect(QRect(0, 0, 308, 173)).size();
  EXPECT_EQ(dlg->size(), size);
  EXPECT_EQ(dlg->minimumSize(), size);
  EXPECT_EQ(dlg->maximumSize(), size);
  const Qt::WindowFlags flags = dlg->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// Dialog units follow the dialog's font: 4 horizontal units are one average
// character, 8 vertical units one line.
TEST_F(MainDialogTemplateTest, DialogUnitsFollowTheFont) {
  Open();
  const QSize base = dlg->BaseUnits();
  ASSERT_GT(base.width(), 0);
  ASSERT_GT(base.height(), 0);
  EXPECT_EQ(dlg->MapDialogRect(QRect(4, 8, 40, 80)), QRect(base.width(), base.height(),
                                                          10 * base.width(), 10 * base.height()));
  const QFontMetrics fm(dlg->font());
  EXPECT_EQ(base.height(), fm.height());
  // The average width of the 52 letters, within rounding.
  const double average =
      fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  EXPECT_NEAR(base.width(), average, 1.0);
}

}  // namespace
