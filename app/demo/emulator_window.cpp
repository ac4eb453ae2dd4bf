#include "emulator_window.h"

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
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "emulated_switch_bank.h"

namespace {

constexpr uint8_t kStepJ2 = 0x00;
constexpr uint8_t kStepNone = 0xFF;
constexpr int kSteps = 8;
constexpr double kNsPerSecond = 1e9;
constexpr int kWindowGap = 12;  // pixels between the main dialog and this window

// Colours of the lamps and step cells: J2 green, J3 amber, off grey.
const QString kLampStyle = QStringLiteral(
    "QLabel { border: 1px solid #777; border-radius: 4px; font-weight: bold;"
    " background: %1; color: %2; }");
const QString kCellStyle = QStringLiteral(
    "QLabel { border: %1 solid %2; border-radius: 3px; background: %3; color: %4; }");

QString LampStyle(bool lit, bool j3) {
  if (!lit) return kLampStyle.arg(QStringLiteral("#e4e4e4"), QStringLiteral("#9a9a9a"));
  return kLampStyle.arg(j3 ? QStringLiteral("#e59a2f") : QStringLiteral("#3aa655"),
                        QStringLiteral("white"));
}

QString CellStyle(bool inUse, bool active) {
  if (active) {
    return kCellStyle.arg(QStringLiteral("2px"), QStringLiteral("#1d4fb8"),
                          QStringLiteral("#2f6fe0"), QStringLiteral("white"));
  }
  return kCellStyle.arg(QStringLiteral("1px"), QStringLiteral("#aaa"),
                        inUse ? QStringLiteral("#f7f7f7") : QStringLiteral("#ececec"),
                        inUse ? QStringLiteral("#222") : QStringLiteral("#aaa"));
}

QString StepText(uint8_t step) {
  if (step == kStepNone) return QStringLiteral("\u2013");
  return StepRoutesToJ3(step) ? QStringLiteral("J3") : QStringLiteral("J2");
}

QString PatternText(const std::array<uint8_t, 8>& pattern) {
  QStringList bytes;
  for (uint8_t b : pattern) bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
  return bytes.join(QLatin1Char(' '));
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

int ActiveStep(const std::array<uint8_t, 8>& pattern, double rateHz, double seconds) {
  std::array<int, 8> inUse{};
  int count = 0;
  for (int i = 0; i < kSteps; ++i) {
    if (pattern[static_cast<size_t>(i)] != kStepNone) inUse[static_cast<size_t>(count++)] = i;
  }
  if (count == 0) return -1;
  if (!(rateHz > 0.0) || !std::isfinite(rateHz) || !(seconds > 0.0)) return inUse[0];
  // Whole steps completed since the start; fmod keeps huge times in range.
  const double completed = std::floor(std::fmod(seconds * rateHz, static_cast<double>(count)));
  const int k = static_cast<int>(completed) % count;
  return inUse[static_cast<size_t>(k)];
}

bool StepRoutesToJ3(uint8_t step) { return step != kStepJ2 && step != kStepNone; }

// One switch: its path, its panel's widgets, and what the view last saw of
// it, so that stepping restarts from the first step whenever the switch
// starts switching or gets a new pattern or rate.
struct EmulatorWindow::SwitchView {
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

  std::optional<EmulatedSwitchState> seen;
  int64_t steppingSince = 0;
};

EmulatorWindow::EmulatorWindow(EmulatedSwitchBank& bank, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), bank_(bank), clock_(std::move(clock)) {
  if (!clock_) {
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
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &EmulatorWindow::Refresh);
  timer->start(kRefreshMs);
  Refresh();
}

EmulatorWindow::~EmulatorWindow() { bank_.RemoveListener(listenerId_); }

void EmulatorWindow::BuildPanel(SwitchView& view, int number) {
  view.panel = new QGroupBox(QStringLiteral("Switch %1").arg(number), this);
  view.panel->setObjectName(QStringLiteral("switch%1").arg(number));
  auto* grid = new QVBoxLayout(view.panel);

  auto* top = new QHBoxLayout;
  view.pathField = new QLineEdit(QString::fromLocal8Bit(view.path.c_str()), view.panel);
  view.pathField->setObjectName(QStringLiteral("path"));
  view.pathField->setReadOnly(true);
  view.pathField->setCursorPosition(0);
  view.pathField->setMinimumWidth(260);
  view.plug = new QPushButton(view.panel);
  view.plug->setObjectName(QStringLiteral("plug"));
  view.plug->setCheckable(true);
  view.plug->setToolTip(QStringLiteral("Pressed while the switch is plugged in"));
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
  if (index < 0 || index >= SwitchCount()) return nullptr;
  return switches_[static_cast<size_t>(index)]->panel;
}

// Unplugging and plugging back go through the bank, which raises the same
// device events a real switch does.
void EmulatorWindow::TogglePlug(SwitchView& view) {
  if (bank_.IsAttached(view.path)) {
    bank_.Detach(view.path);
  } else {
    bank_.Attach(view.path);
  }
  Refresh();
}

void EmulatorWindow::Refresh() {
  const int64_t now = clock_();
  for (const auto& view : switches_) RefreshSwitch(*view, now);
}

void EmulatorWindow::RefreshSwitch(SwitchView& view, int64_t now) {
  const bool attached = bank_.IsAttached(view.path);
  view.plug->setChecked(attached);
  view.plug->setText(attached ? QStringLiteral("Unplug") : QStringLiteral("Plug in"));

  // An unplugged switch has no power: lamps off, nothing held.
  const std::optional<EmulatedSwitchState> state = attached ? bank_.State(view.path) : std::nullopt;
  if (!state) {
    view.seen.reset();
    for (QLabel* lamp : {view.lampJ2, view.lampJ3}) {
      lamp->setProperty("lit", false);
      SetStyle(lamp, LampStyle(false, false));
    }
    for (QLabel* cell : view.cells) {
      cell->setProperty("active", false);
      SetLabel(cell, QString());
      SetStyle(cell, CellStyle(false, false));
    }
    SetLabel(view.state, QStringLiteral("unplugged"));
    for (QLabel* fact : {view.pattern, view.rate, view.duty})
      SetLabel(fact, QStringLiteral("\u2013"));
    view.fast->hide();
    return;
  }

  const bool restarted = !view.seen || view.seen->switching != state->switching ||
                         view.seen->stepPattern != state->stepPattern ||
                         view.seen->rateValue != state->rateValue;
  if (restarted) view.steppingSince = now;
  view.seen = state;

  const double hz = state->RateHz();
  const double seconds = static_cast<double>(now - view.steppingSince) / kNsPerSecond;
  const int step = state->switching ? ActiveStep(state->stepPattern, hz, seconds) : -1;
  const bool j3 = step >= 0 && StepRoutesToJ3(state->stepPattern[static_cast<size_t>(step)]);

  view.lampJ2->setProperty("lit", !j3);
  view.lampJ3->setProperty("lit", j3);
  SetStyle(view.lampJ2, LampStyle(!j3, false));
  SetStyle(view.lampJ3, LampStyle(j3, true));
  for (int i = 0; i < kSteps; ++i) {
    QLabel* cell = view.cells[static_cast<size_t>(i)];
    const uint8_t byte = state->stepPattern[static_cast<size_t>(i)];
    cell->setProperty("active", i == step);
    SetLabel(cell, StepText(byte));
    SetStyle(cell, CellStyle(byte != kStepNone, i == step));
  }

  SetLabel(view.state, state->switching ? QStringLiteral("on") : QStringLiteral("stopped, J2 on"));
  SetLabel(view.pattern, PatternText(state->stepPattern));
  SetLabel(view.rate, QStringLiteral("value %1 = %2 Hz").arg(state->rateValue).arg(hz, 0, 'f', 2));
  SetLabel(view.duty, QStringLiteral("%1 %").arg(state->DutyCycle()));
  view.fast->setVisible(state->switching && step >= 0 && hz > kScreenRateHz);
}

void EmulatorWindow::ShowBeside(QWidget* main) {
  if (!main || !main->isVisible()) {
    show();
    return;
  }
  // A window of the modal dialog's own family is not blocked by it.
  winId();
  if (QWindow* mine = windowHandle()) mine->setTransientParent(main->windowHandle());

  adjustSize();
  const QRect dialog = main->frameGeometry();
  const QScreen* screen = main->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  // This window's frame is not known before it is shown; the dialog's, from
  // the same window manager, stands in for it.
  const QRect inner = main->geometry();
  const QMargins frame(inner.left() - dialog.left(), inner.top() - dialog.top(),
                       dialog.right() - inner.right(), dialog.bottom() - inner.bottom());
  if (room.isValid()) resize(size().boundedTo(room.size().shrunkBy(frame)));
  const QSize outer = size().grownBy(frame);

  // Right of the dialog, else left of it, else overlapping it; never off
  // the dialog's screen.
  QPoint at(dialog.right() + 1 + kWindowGap, dialog.top());
  if (room.isValid()) {
    if (at.x() + outer.width() - 1 > room.right()) {
      const int left = dialog.left() - kWindowGap - outer.width();
      at.setX(left >= room.left() ? left : room.right() + 1 - outer.width());
    }
    at.setX(std::max(at.x(), room.left()));
    at.setY(
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
  }
  move(at);
  show();
  Refresh();
}
