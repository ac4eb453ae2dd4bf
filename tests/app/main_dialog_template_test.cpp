// The main dialog as built: every control's kind, number, text, place and
// tab order, the caption and size, and the step-count items.
#include <QGroupBox>
#include <QRadioButton>

#include <QLabel>

#include "tests/support/dialog_test.h"
#include "tests/support/main_dialog_expectations.h"

using MainDialogTest = DialogTest;

namespace {

using ui::ControlKind;
using namespace main_dialog;

// Qt class that stands for each kind.
const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::GroupBox: return "QGroupBox";
    case ControlKind::ComboBox: return "ui::qt::ComboBox";
    case ControlKind::PushLikeCheckBox: return "ui::qt::PushLikeCheckBox";
    case ControlKind::RadioButton: return "QRadioButton";
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::Static: return "QLabel";
    case ControlKind::CheckBox: return "QCheckBox";
    case ControlKind::Edit: return "ui::qt::Edit";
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
    for (QObject* child : Win()->children()) {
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
    SCOPED_TRACE(testing::Message()
                 << "control #" << i + 1 << " " << e.name << " \"" << e.text << "\"");
    EXPECT_STREQ(w->metaObject()->className(), ClassOf(e.kind));
    EXPECT_EQ(w->property("uiKind").toInt(), static_cast<int>(e.kind));
    EXPECT_EQ(w->objectName(), QString::fromLatin1(e.name));
    if (e.number >= 0) {
      EXPECT_EQ(Win()->GetDlgItem(e.number), w);
    }
    EXPECT_EQ(TextOf(w), QString::fromLatin1(e.text));
    EXPECT_EQ(bool(w->focusPolicy() & Qt::TabFocus), e.tabStop);

    const QRect expected = Win()->MapDialogRect(QRect(e.x, e.y, e.w, e.h));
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
  for (int id : {IDC_DEVICE_LIST, IDC_STEP_COUNT})
    EXPECT_FALSE(Control<QComboBox>(id)->isEditable());
  // Push buttons never take Enter for themselves as default buttons.
  for (int id : {IDC_CONNECT, IDC_SET_PATH, IDC_SET_RATE, IDC_CALC_DUTY, IDC_ENABLE_SWITCHING,
                 IDC_RESET_J2}) {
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
  for (QWidget* w = Win()->nextInFocusChain(); w != Win(); w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && Win()->isAncestorOf(w) && !w->isWindow())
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
        TabWalkCase{"disconnected", false, kTabOrderDisconnected},
        // Connected: the device list is disabled, the command buttons take their turns.
        TabWalkCase{"connected", true, kTabOrderConnected}));

TEST_F(MainDialogTemplateTest, StepCountHoldsOneToEight) {
  Open();
  auto* steps = Control<QComboBox>(1005);
  ASSERT_EQ(steps->count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(steps->itemText(i), QString::number(i + 1));
}

TEST_F(MainDialogTemplateTest, CaptionSizeAndFrame) {
  Open();
  EXPECT_EQ(Win()->windowTitle(), "Orvane Tavolix");
  const QSize size = Win()->MapDialogRect(QRect(0, 0, 308, 173)).size();
  EXPECT_EQ(Win()->size(), size);
  EXPECT_EQ(Win()->minimumSize(), size);
  EXPECT_EQ(Win()->maximumSize(), size);
  const Qt::WindowFlags flags = Win()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// Dialog units follow the dialog's font: 4 horizontal units are one average
// character, 8 vertical units one line.
TEST_F(MainDialogTemplateTest, DialogUnitsFollowTheFont) {
  Open();
  const QSize base = Win()->BaseUnits();
  ASSERT_GT(base.width(), 0);
  ASSERT_GT(base.height(), 0);
  EXPECT_EQ(Win()->MapDialogRect(QRect(4, 8, 40, 80)),
            QRect(base.width(), base.height(), 10 * base.width(), 10 * base.height()));
  const QFontMetrics fm(Win()->font());
  EXPECT_EQ(base.height(), fm.height());
  // The average width of the 52 letters, within rounding.
  const double average =
      fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  EXPECT_NEAR(base.width(), average, 1.0);
}

}  // namespace
