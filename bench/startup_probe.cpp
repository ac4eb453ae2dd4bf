// A process that starts, shows one dialog, and reports when that dialog's
// first frame has been painted. Two kinds of dialog:
//   startup_probe program   the main dialog, started through the program's
//                           own start-up routine, with one emulated switch
//   startup_probe form      the same 40 controls built directly with Qt
//                           widgets, as a hand-written form would, with the
//                           same texts, places, states and icon, run the same
//                           way: the floor for the main dialog
//   startup_probe bare      a bare QDialog with one QComboBox holding one
//                           device path, as the main dialog's list does,
//                           run the same way
// It prints one line of key=value pairs (monotonic nanoseconds, comparable
// with the parent's clock), closes the dialog and exits.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "hid/emulated/emulated_switch_bank.h"
#include "app/hid_pellam_app.h"

namespace {

long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Waits for the first paint of a top-level dialog; once the event loop turns
// again (so the whole frame, children included, has been painted and
// flushed) it prints the report and closes the dialog.
class FirstFrameWatcher : public QObject {
 public:
  FirstFrameWatcher(long long mainNs, long long appNs) : mainNs_(mainNs), appNs_(appNs) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QDialog*>(watched);
    if (window == nullptr || !window->isWindow()) return false;
    if (event->type() == QEvent::Show && shownNs_ == 0) shownNs_ = MonotonicNs();
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QPointer<QDialog> target(window);
      QTimer::singleShot(0, [this, target] {
        std::printf("main_ns=%lld app_ns=%lld shown_ns=%lld painted_ns=%lld\n", mainNs_, appNs_,
                    shownNs_, MonotonicNs());
        std::fflush(stdout);
        if (target) target->close();
      });
    }
    return false;
  }

 private:
  long long mainNs_;
  long long appNs_;
  long long shownNs_ = 0;
  bool seen_ = false;
};

// The main dialog's controls, written out by hand: no template, no routing,
// no data exchange; positions in dialog units of the dialog's font.
void RunForm(const QString& devicePath) {
  QDialog dlg;
  dlg.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                     Qt::WindowMinimizeButtonHint);
  dlg.setWindowTitle(QStringLiteral("Orvane Tavolix"));
  dlg.setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
  const QFontMetrics fm(dlg.font());
  const int bx = (fm.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      26 +
                  1) /
                 2;
  const int by = fm.height();
  const auto du = [bx, by](int x, int y, int w, int h) {
    return QRect((x * bx + 2) / 4, (y * by + 4) / 8, (w * bx + 2) / 4, (h * by + 4) / 8);
  };
  const auto place = [&](QWidget* w, int x, int y, int wd, int h) {
    w->setGeometry(du(x, y, wd, h));
  };
  const auto label = [&](const char* text, int x, int y, int w, int h) {
    place(new QLabel(QString::fromLatin1(text), &dlg), x, y, w, h);
  };
  const auto button = [&](const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromLatin1(text), &dlg);
    b->setAutoDefault(false);
    b->setEnabled(false);
    place(b, x, y, w, h);
  };
  const auto combo = [&](const QStringList& items, int current, int x, int y, int w) {
    auto* c = new QComboBox(&dlg);
    c->addItems(items);
    c->setCurrentIndex(current);
    const QRect r = du(x, y, w, 30);
    c->setGeometry(r.x(), r.y(), r.width(), c->sizeHint().height());
  };

  dlg.setFixedSize(du(0, 0, 308, 173).size());
  place(new QGroupBox(QStringLiteral("Connection"), &dlg), 7, 7, 293, 44);
  combo({devicePath}, 0, 12, 18, 271);
  auto* connect = new QPushButton(QStringLiteral("&Connect"), &dlg);
  connect->setCheckable(true);
  connect->setAutoDefault(false);
  place(connect, 15, 34, 264, 13);
  place(new QGroupBox(QStringLiteral("Select Path"), &dlg), 7, 51, 138, 113);
  auto* radio = new QRadioButton(QStringLiteral("Choose Steps and Control"), &dlg);
  radio->setChecked(true);
  radio->setEnabled(false);
  place(radio, 12, 63, 99, 10);
  button("Set", 115, 60, 26, 14);
  label("Number of Steps:", 49, 81, 57, 8);
  combo({"1", "2", "3", "4", "5", "6", "7", "8"}, 7, 115, 78, 26);
  label("Control:", 16, 96, 27, 10);
  for (int i = 0; i < 8; ++i) {
    auto* check = new QCheckBox(&dlg);
    check->setChecked(i < 4);
    place(check, 47 + 12 * i, 95, 10, 10);
    label(QByteArray::number(i + 1).constData(), 49 + 12 * i, 106, 8, 8);
  }
  place(new QGroupBox(QStringLiteral("Switching Rate"), &dlg), 151, 52, 138, 31);
  label("Frequency:", 159, 65, 39, 10);
  place(new QLineEdit(QStringLiteral("10"), &dlg), 201, 63, 40, 14);
  label("Hz", 243, 66, 9, 8);
  button("Set", 257, 63, 26, 14);
  button("Calculate Duty Cycle", 168, 118, 85, 17);
  button("Enable Switching", 14, 141, 123, 14);
  button("Reset (J2 On)", 153, 141, 134, 14);
  label("Switch Rate can be set from 1 - 250 Hz", 156, 87, 133, 18);
  auto* duty = new QLineEdit(QStringLiteral("0"), &dlg);
  duty->setReadOnly(true);
  place(duty, 211, 101, 27, 14);
  label("J2 Duty Cycle:", 160, 103, 48, 8);
  label("%", 246, 102, 8, 8);
  label("Unchecked = J2 On  J3 Off", 16, 119, 96, 8);
  label("Checked =    J3 On  J2 Off", 16, 129, 90, 8);
  label("    Step:", 16, 106, 27, 10);

  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/tavolix-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/tavolix-16.png"), QSize(16, 16));
  dlg.setWindowIcon(icon);
  dlg.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const long long mainNs = MonotonicNs();
  const bool program = argc > 1 && std::strcmp(argv[1], "program") == 0;
  const bool form = argc > 1 && std::strcmp(argv[1], "form") == 0;
  const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
  if (!program && !form && !bare) {
    std::fprintf(stderr, "usage: %s program|form|bare\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  FirstFrameWatcher watcher(mainNs, MonotonicNs());
  app.installEventFilter(&watcher);

  if (program) {
    EmulatedSwitchBank::Instance().Attach();
    theApp.InitInstance();
  } else if (form) {
    RunForm(QString::fromStdString(EmulatedSwitchBank::Instance().Attach()));
  } else {
    QDialog dlg;
    auto* layout = new QVBoxLayout(&dlg);
    auto* combo = new QComboBox(&dlg);
    combo->addItem(QString::fromStdString(EmulatedSwitchBank::Instance().Attach()));
    layout->addWidget(combo);
    dlg.exec();
  }
  return 0;
}
