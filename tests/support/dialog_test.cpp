/*
 * These helpers drive the dialog through simulated mouse and key input and read back what it shows
 * and what the emulated switches received. Begin resets the emulated switches and starts a
 * message-box watcher; End hides any tooltip, destroys the dialog, then the watcher, and resets
 * the switches. The Open helpers create the dialog and wait until it is exposed, or active.
 * OpenConnected also plugs a switch, connects through the Connect button and clears the reports
 * received, so later checks see only what a test's own clicks send. CurrentLook gathers the
 * controls' states into one value that HasLook checks against the connected or disconnected look,
 * printing it whole on a mismatch.
 */
#include "tests/support/dialog_test.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>

QString Shown(const std::string& path) {
  // The path's bytes are taken as UTF-8 with their exact length, so the text is not cut at a zero
  // byte.
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QStringList Shown(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& path : paths) shown << Shown(path);
  return shown;
}

// gtest prints a DialogLook with this, so a failed comparison shows each field.
void PrintTo(const DialogLook& look, std::ostream* os) {
  *os << "{connect=" << look.connectChecked << " '" << look.connectText.toStdString()
      << "' list=" << look.listEnabled << " commands=" << look.commandsEnabled << " rate='"
      << look.rate.toStdString() << "' duty='" << look.duty.toStdString()
      << "' steps=" << look.stepCount.toStdString() << " checks=" << look.stepChecks
      << " shown=" << look.stepsShown << " pathMode=" << look.pathMode << "}";
}

void DialogTest::Begin() {
  switches.Reset();
  boxes = std::make_unique<MessageBoxWatcher>();
  // The path is cleared so FirmwareState reports "none" until a test connects.
  connectedPath.clear();
}

void DialogTest::End() {
  // The tooltip is hidden before the dialog goes, so none is left showing for the next test's
  // hover.
  QToolTip::hideText();
  dlg.reset();
  boxes.reset();
  switches.Reset();
}

void DialogTest::Open() {
  dlg = std::make_unique<CHID_PellamDlg>();
  dlg->Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Win()));
}

void DialogTest::OpenActive() {
  Open();
  Win()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
}

void DialogTest::OpenConnected(uint16_t outputLength, uint16_t inputLength) {
  connectedPath = switches.Plug();
  // Report lengths are set before connecting, so the dialog reads them as it opens the switch.
  ASSERT_TRUE(switches.SetReportLengths(connectedPath, outputLength, inputLength));
  OpenActive();
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  ASSERT_EQ(OpenPath(), connectedPath);
  ASSERT_TRUE(boxes->Shown().empty());
  // Reports sent while connecting are cleared here.
  switches.ClearReceived();
}

void DialogTest::Click(int id) {
  QWidget* w = Control(id);
  ASSERT_NE(w, nullptr) << "no control " << id;
  QStyleOptionButton option;
  option.initFrom(w);
  QPoint at = w->rect().center();
  // Radio buttons and check boxes are clicked at the centre of the indicator the style draws,
  // rather than the widget's centre.
  if (qobject_cast<QRadioButton*>(w)) {
    at = w->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, w).center();
  } else if (qobject_cast<QCheckBox*>(w)) {
    at = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w).center();
  }
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

void DialogTest::ToggleStep(int step) {
  // Steps are numbered from 1, and the array from 0.
  auto* box = Control<QCheckBox>(kStepCheckIds[step - 1]);
  const bool before = box->isChecked();
  Click(kStepCheckIds[step - 1]);
  ASSERT_NE(box->isChecked(), before) << "step " << step;
}

void DialogTest::ChooseStepCount(int count) {
  auto* list = Control<QComboBox>(IDC_STEP_COUNT);
  // Home selects the first item, and each Down moves one on, so count 1 needs no Down. The check
  // requires the items to be the numbers counted up from 1.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 1; i < count; ++i) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentText(), QString::number(count));
}

void DialogTest::TypeRate(const QString& text) {
  auto* edit = Control<QLineEdit>(IDC_RATE);
  // Ctrl+A selects all of the old text and Backspace deletes it, so only the typed text remains.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  ASSERT_EQ(edit->text(), text);
}

void DialogTest::Key(int key, Qt::KeyboardModifiers mods) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, static_cast<Qt::Key>(key), mods);
}

void DialogTest::Focus(int id) {
  QWidget* w = Control(id);
  w->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), w);
}

QStringList DialogTest::ListItems() const {
  QStringList items;
  for (int i = 0; i < List()->count(); ++i) items << List()->itemText(i);
  return items;
}

QString DialogTest::Selected() const {
  // With no current item the index is -1, and an empty string is returned.
  return List()->currentIndex() < 0 ? QString() : List()->itemText(List()->currentIndex());
}

void DialogTest::DropDownWithKeys() {
  List()->setFocus(Qt::OtherFocusReason);
  // Alt+Down opens the list's popup from the keyboard.
  QTest::keyClick(List(), Qt::Key_Down, Qt::AltModifier);
}

void DialogTest::KeyInList(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(List()->view(), key, modifiers);
}

void DialogTest::CloseUpWith(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  KeyInList(key, modifiers);
  DeliverPosted();
}

void DialogTest::ClickItem(int row) {
  // The list ignores a release that comes within a double-click time of the
  // click that opened it.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QAbstractItemView* view = List()->view();
  const QRect item = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  DeliverPosted();
}

void DialogTest::MoveInList(int row) {
  // Each arrow key moves the current row by one, so at most one of the two loops runs, stepping
  // toward `row`.
  for (int at = List()->view()->currentIndex().row(); at < row; ++at) KeyInList(Qt::Key_Down);
  for (int at = List()->view()->currentIndex().row(); at > row; --at) KeyInList(Qt::Key_Up);
}

void DialogTest::Choose(int row) {
  DropDown();
  ASSERT_TRUE(List()->IsDroppedDown());
  MoveInList(row);
  CloseUpWith(Qt::Key_Return);
  ASSERT_EQ(List()->currentIndex(), row);
}

QString DialogTest::HoverToolTip(QWidget* widget, std::optional<QPoint> at) {
  // A hidden tooltip lingers a moment; wait until it has gone.
  QToolTip::hideText();
  // The old tooltip must be gone before hovering, or the wait below would see it as the new one;
  // the placeholder text makes that case show in a failure.
  if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) {
    return QStringLiteral("<old tooltip stays>");
  }
  // The mouse is first moved to a corner of the window, so the next move enters the widget afresh.
  QTest::mouseMove(Win(), QPoint(2, 2));
  QTest::mouseMove(widget, at.value_or(widget->rect().center()));
  // No tooltip within 3 s gives an empty string; the HTML is turned into plain text before it is
  // compared.
  if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000)) return {};
  QTextDocument document;
  document.setHtml(QToolTip::text());
  return document.toPlainText();
}

QString DialogTest::HoverClosedList() {
  Win()->activateWindow();
  // The window is made active before the hover, and a placeholder is returned if it cannot be.
  if (!QTest::qWaitForWindowActive(Win())) return QStringLiteral("<dialog not active>");
  return HoverToolTip(List());
}

QString DialogTest::HoverDroppedDownItem(int row) {
  if (!List()->IsDroppedDown()) return QStringLiteral("<list not dropped down>");
  QAbstractItemView* view = List()->view();
  const QRect item = view->visualRect(view->model()->index(row, 0));
  return HoverToolTip(view->viewport(), item.center());
}

QString DialogTest::HoverItem(int row) {
  DropDown();
  const QString text = HoverDroppedDownItem(row);
  // Escape closes the list without changing the choice.
  CloseUpWith(Qt::Key_Escape);
  return text;
}

DialogLook DialogTest::CurrentLook() const {
  DialogLook look;
  auto* connect = Control<QPushButton>(IDC_CONNECT);
  look.connectChecked = connect->isChecked();
  look.connectText = connect->text();
  look.listEnabled = List()->isEnabled();
  // Each command button, in kCommandButtonIds order, adds '1' if enabled and '0' if not.
  for (int id : kCommandButtonIds) look.commandsEnabled += Control(id)->isEnabled() ? '1' : '0';
  look.rate = RateText();
  look.duty = DutyText();
  look.stepCount = Control<QComboBox>(IDC_STEP_COUNT)->currentText();
  for (int i = 0; i < 8; ++i) {
    look.stepChecks += Control<QCheckBox>(kStepCheckIds[i])->isChecked() ? '1' : '0';
    // A step counts as shown only if both its check box and its label are visible within the
    // window.
    look.stepsShown += Control(kStepCheckIds[i])->isVisibleTo(Win()) &&
                               Control(kStepLabelIds[i])->isVisibleTo(Win())
                           ? '1'
                           : '0';
  }
  look.pathMode = Control<QRadioButton>(IDC_PATH_MODE)->isChecked();
  return look;
}

::testing::AssertionResult DialogTest::HasLook(bool connected) const {
  const DialogLook look = CurrentLook();
  const auto differs = [&](const std::string& what) {
    return ::testing::AssertionFailure()
           << (connected ? "connected" : "disconnected") << " look expected; differs in " << what
           << "; the dialog shows " << ::testing::PrintToString(look);
  };
  // The checks run in order, and the first difference found is the one reported.
  if (look.connectChecked != connected) return differs("the Connect check state");
  if (look.connectText != (connected ? "&Disconnect" : "&Connect"))
    return differs("the Connect text");
  // The device list must be enabled only while disconnected.
  if (look.listEnabled == connected) return differs("the device list's enabled state");
  if (look.commandsEnabled != std::string(std::size(kCommandButtonIds), connected ? '1' : '0'))
    return differs("the command buttons' enabled states");
  if ((dlg->m_hidDevice != nullptr) != connected) return differs("the handle held");
  // Exactly one switch handle must be open while connected and none while disconnected.
  const size_t open = switches.OpenHandleCount();
  if (open != (connected ? 1u : 0u)) return differs(std::to_string(open) + " handles open");
  if (connected && OpenPath().empty()) return differs("a stale handle held");
  return ::testing::AssertionSuccess();
}

std::vector<std::vector<uint8_t>> DialogTest::OutputReports() const {
  std::vector<std::vector<uint8_t>> reports;
  // Only output reports are kept, each as its bytes, in the order the switches received them.
  for (const SwitchReport& r : switches.Received())
    if (r.output) reports.push_back(r.bytes);
  return reports;
}

std::string DialogTest::FirmwareState() const {
  const auto state = switches.State(connectedPath);
  if (!state) return "none";
  std::string s = "pattern=";
  // Each pattern byte is followed by a comma, the last one too.
  for (uint8_t b : state->stepPattern) s += std::to_string(b) + ",";
  s += " rate=" + std::to_string(state->rateValue) +
       " switching=" + std::to_string(state->switching);
  return s;
}
