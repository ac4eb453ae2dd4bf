/*
 * Qt window with one panel per switch attached to the bank at construction; later paths get no
 * panel. Refresh runs on a 16 ms precise timer, on bank attach/detach events for a known path, and
 * after each plug click. For every switch it asks the switch's SwitchStepping for a
 * SwitchPanelView. It then writes only the texts and styles that changed. ShowBeside positions the
 * window and makes it a transient of the modal dialog so it stays usable.
 */
#include "app/demo/emulator_window.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>
#include <string>

#include "hid/emulated/emulated_switch_bank.h"

namespace {

constexpr int kSteps = 8;

// Colours of the lamps and step cells: J2 green, J3 amber, off grey.
const QString kLampStyle = QStringLiteral(
    "QLabel { border: 1px solid #777; border-radius: 4px; font-weight: bold;"
    " background: %1; color: %2; }");
// %1 border width, %2 border colour, %3 background, %4 text colour.
const QString kCellStyle = QStringLiteral(
    "QLabel { border: %1 solid %2; border-radius: 3px; background: %3; color: %4; }");

// An unlit lamp is the same grey whether it is J2 or J3.
QString LampStyle(bool lit, bool j3) {
  if (!lit) return kLampStyle.arg(QStringLiteral("#e4e4e4"), QStringLiteral("#9a9a9a"));
  return kLampStyle.arg(j3 ? QStringLiteral("#e59a2f") : QStringLiteral("#3aa655"),
                        QStringLiteral("white"));
}

// The step in force wins over in-use: a thicker blue border and fill.
QString CellStyle(bool inUse, bool active) {
  if (active) {
    return kCellStyle.arg(QStringLiteral("2px"), QStringLiteral("#1d4fb8"),
                          QStringLiteral("#2f6fe0"), QStringLiteral("white"));
  }
  return kCellStyle.arg(QStringLiteral("1px"), QStringLiteral("#aaa"),
                        inUse ? QStringLiteral("#f7f7f7") : QStringLiteral("#ececec"),
                        inUse ? QStringLiteral("#222") : QStringLiteral("#aaa"));
}

// Sets a label's text and style only when they change, so an idle view does
// not repaint sixty times a second.
void SetLabel(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}
void SetStyle(QWidget* widget, const QString& style) {
  if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

}  // namespace

// One switch: its path, its panel's widgets, and its stepping over time.
struct EmulatorWindow::SwitchView {
  // Key into the bank; kept while unplugged so plugging back finds the same switch.
  std::string path;
  QGroupBox* panel = nullptr;
  QLineEdit* pathField = nullptr;
  QPushButton* plug = nullptr;
  QLabel* lampJ2 = nullptr;
  QLabel* lampJ3 = nullptr;
  std::array<QLabel*, 8> cells{};
  QLabel* state = nullptr;
  QLabel* pattern = nullptr;
  QLabel* rate = nullptr;
  QLabel* duty = nullptr;
  QLabel* fast = nullptr;

  SwitchStepping stepping;
};

// Widgets are created with this window or a panel as parent, so Qt deletes them with it.
EmulatorWindow::EmulatorWindow(EmulatedSwitchBank& bank, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), bank_(bank), clock_(std::move(clock)) {
  if (!clock_) {
    // Held by shared_ptr so the std::function can be copied and the timer lives as long as the
    // clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock_ = [timer] { return static_cast<int64_t>(timer->nsecsElapsed()); };
  }
  setWindowTitle(QStringLiteral("Switch emulator"));
  setObjectName(QStringLiteral("EmulatorWindow"));

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("Emulated switches: plug them in and out, and watch what each one does "
                     "with what the program sends."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  int number = 0;
  for (const std::string& path : bank_.AttachedPaths()) {
    auto view = std::make_unique<SwitchView>();
    view->path = path;
    // Numbers are 1-based, for the titles and object names "switch1", "switch2".
    BuildPanel(*view, ++number);
    layout->addWidget(view->panel);
    switches_.push_back(std::move(view));
  }
  layout->addStretch();

  // Plugging and unplugging show at once, whoever did it.
  listenerId_ = bank_.AddListener([this](bool, const std::string& path) {
    for (const auto& view : switches_) {
      if (view->path == path) Refresh();
    }
  });

  auto* timer = new QTimer(this);
  // A precise timer keeps the ticks near 16 ms, so steps at the lower rates are not visibly
  // skipped.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &EmulatorWindow::Refresh);
  timer->start(kRefreshMs);
  // Fills every panel at once instead of leaving them empty until the first tick.
  Refresh();
}

// The listener captures `this`, so it must be removed before the window goes away.
EmulatorWindow::~EmulatorWindow() { bank_.RemoveListener(listenerId_); }

void EmulatorWindow::BuildPanel(SwitchView& view, int number) {
  view.panel = new QGroupBox(QStringLiteral("Switch %1").arg(number), this);
  view.panel->setObjectName(QStringLiteral("switch%1").arg(number));
  auto* grid = new QVBoxLayout(view.panel);

  auto* top = new QHBoxLayout;
  view.pathField = new QLineEdit(QString::fromLocal8Bit(view.path.c_str()), view.panel);
  view.pathField->setObjectName(QStringLiteral("path"));
  view.pathField->setReadOnly(true);
  // Cursor at 0 shows the start of a path longer than the field.
  view.pathField->setCursorPosition(0);
  view.pathField->setMinimumWidth(260);
  view.plug = new QPushButton(view.panel);
  view.plug->setObjectName(QStringLiteral("plug"));
  view.plug->setCheckable(true);
  view.plug->setToolTip(QStringLiteral("Pressed while the switch is plugged in"));
  // `view` lives in a unique_ptr in switches_, so its address stays fixed as the vector grows and
  // this capture stays valid.
  connect(view.plug, &QPushButton::clicked, this, [this, &view] { TogglePlug(view); });
  top->addWidget(view.pathField, 1);
  top->addWidget(view.plug);
  grid->addLayout(top);

  auto* output = new QHBoxLayout;
  view.lampJ2 = new QLabel(QStringLiteral("J2"), view.panel);
  view.lampJ2->setObjectName(QStringLiteral("lampJ2"));
  view.lampJ3 = new QLabel(QStringLiteral("J3"), view.panel);
  view.lampJ3->setObjectName(QStringLiteral("lampJ3"));
  for (QLabel* lamp : {view.lampJ2, view.lampJ3}) {
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFixedSize(40, 28);
    output->addWidget(lamp);
  }
  output->addSpacing(10);
  output->addWidget(new QLabel(QStringLiteral("Steps:"), view.panel));
  for (int i = 0; i < kSteps; ++i) {
    auto* cell = new QLabel(view.panel);
    cell->setObjectName(QStringLiteral("step%1").arg(i + 1));
    cell->setAlignment(Qt::AlignCenter);
    cell->setFixedSize(28, 22);
    view.cells[static_cast<size_t>(i)] = cell;
    output->addWidget(cell);
  }
  output->addStretch();
  grid->addLayout(output);

  // Two facts a row: label, value, label, value.
  auto* facts = new QGridLayout;
  facts->setContentsMargins(0, 0, 0, 0);
  facts->setHorizontalSpacing(8);
  facts->setColumnMinimumWidth(2, 12);
  int slot = 0;
  // Slot n goes to row n / 2 and column 0 or 3. For example, "Pattern:" is slot 2, so row 1,
  // column 0; column 2 is the 12-pixel spacer between pairs.
  auto addFact = [&](const QString& label, const char* name) {
    auto* value = new QLabel(view.panel);
    value->setObjectName(QString::fromLatin1(name));
    const int row = slot / 2;
    const int column = (slot % 2) * 3;
    facts->addWidget(new QLabel(label, view.panel), row, column);
    facts->addWidget(value, row, column + 1);
    ++slot;
    return value;
  };
  view.state = addFact(QStringLiteral("Switching:"), "state");
  view.rate = addFact(QStringLiteral("Rate:"), "rate");
  view.pattern = addFact(QStringLiteral("Pattern:"), "pattern");
  view.duty = addFact(QStringLiteral("J2 duty cycle:"), "duty");
  // Column 4 takes the spare width, keeping the facts packed to the left.
  facts->setColumnStretch(4, 1);
  grid->addLayout(facts);

  view.fast = new QLabel(
      QStringLiteral(
          "Faster than the screen can show: still stepping, some steps fall between frames"),
      view.panel);
  view.fast->setObjectName(QStringLiteral("fast"));
  // Keeps its room when hidden, so the panel does not jump as the rate changes.
  QSizePolicy keep = view.fast->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  view.fast->setSizePolicy(keep);
  view.fast->hide();
  grid->addWidget(view.fast);
}

QWidget* EmulatorWindow::Panel(int index) const {
  // Out-of-range indices give nullptr.
  if (index < 0 || index >= SwitchCount()) return nullptr;
  return switches_[static_cast<size_t>(index)]->panel;
}

// Unplugging and plugging back go through the bank, which raises the same
// device events a real switch does.
void EmulatorWindow::TogglePlug(SwitchView& view) {
  // Decides by the bank's state, not by the button's checked state.
  if (bank_.IsAttached(view.path)) {
    bank_.Detach(view.path);
  } else {
    bank_.Attach(view.path);
  }
  Refresh();
}

void EmulatorWindow::Refresh() {
  // One clock reading for every switch, so all panels of a frame show the same moment.
  const int64_t now = clock_();
  for (const auto& view : switches_) RefreshSwitch(*view, now);
}

void EmulatorWindow::RefreshSwitch(SwitchView& view, int64_t now) {
  const bool attached = bank_.IsAttached(view.path);
  // A checkable button toggles itself on click; this puts it back in step with the bank, even if
  // the click did not change anything.
  view.plug->setChecked(attached);
  view.plug->setText(attached ? QStringLiteral("Unplug") : QStringLiteral("Plug in"));

  // An unplugged switch has no power: lamps off, nothing held.
  const SwitchPanelView shown =
      view.stepping.Update(attached ? bank_.State(view.path) : std::nullopt, now);
  // The lit state is also kept as a dynamic property, readable through QObject::property.
  view.lampJ2->setProperty("lit", shown.lampJ2);
  view.lampJ3->setProperty("lit", shown.lampJ3);
  SetStyle(view.lampJ2, LampStyle(shown.lampJ2, false));
  SetStyle(view.lampJ3, LampStyle(shown.lampJ3, true));
  for (size_t i = 0; i < kSteps; ++i) {
    QLabel* cell = view.cells[i];
    // activeStep -1 matches no cell.
    const bool active = static_cast<int>(i) == shown.activeStep;
    cell->setProperty("active", active);
    SetLabel(cell, QString::fromStdString(shown.cells[i]));
    SetStyle(cell, CellStyle(shown.inUse[i], active));
  }
  SetLabel(view.state, QString::fromStdString(shown.state));
  SetLabel(view.pattern, QString::fromStdString(shown.pattern));
  SetLabel(view.rate, QString::fromStdString(shown.rate));
  SetLabel(view.duty, QString::fromStdString(shown.duty));
  view.fast->setVisible(shown.fast);
}

void EmulatorWindow::ShowBeside(QWidget* main) {
  // Without a visible dialog there is nothing to place against, so the window appears wherever the
  // platform puts it.
  if (!main || !main->isVisible()) {
    show();
    return;
  }
  // A window of the modal dialog's own family is not blocked by it.
  winId();
  if (QWindow* mine = windowHandle()) mine->setTransientParent(main->windowHandle());

  // Sizes the window to its layout before measuring, so the placement uses its real size.
  adjustSize();
  QRect dialog = main->frameGeometry();
  const QScreen* screen = main->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  // This window's frame is not known before it is shown; the dialog's, from
  // the same window manager, stands in for it.
  const QRect inner = main->geometry();
  // Each margin is the distance between the dialog's frame and its client edge on that side.
  const QMargins frame(inner.left() - dialog.left(), inner.top() - dialog.top(),
                       dialog.right() - inner.right(), dialog.bottom() - inner.bottom());
  // Shrinks a window larger than the work area minus the frame so that it fits on the screen.
  if (room.isValid()) resize(size().boundedTo(room.size().shrunkBy(frame)));
  const QSize outer = size().grownBy(frame);

  // Side by side whenever the screen is wide enough for both: the dialog
  // moves over when neither of its sides has room.
  const int left = PairLeft({dialog.left(), dialog.top(), dialog.width(), dialog.height()},
                            outer.width(), {room.left(), room.top(), room.width(), room.height()});
  if (left != dialog.left()) {
    // Shifts by the difference, since the dialog's position and frame left edge differ by the
    // frame margin.
    main->move(main->pos() + QPoint(left - dialog.left(), 0));
    // Keeps the local rectangle in step, so PlaceBeside works from where the dialog now is.
    dialog.moveLeft(left);
  }

  // Right of the dialog, else left of it, else overlapping it; never off
  // the dialog's screen.
  int x = 0;
  int y = 0;
  PlaceBeside({dialog.left(), dialog.top(), dialog.width(), dialog.height()}, outer.width(),
              outer.height(), {room.left(), room.top(), room.width(), room.height()}, x, y);
  const QPoint at(x, y);
  move(at);
  show();
  // Updates the panels right away, instead of waiting for the next timer tick.
  Refresh();
}
