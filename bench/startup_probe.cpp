// A process that starts, shows one dialog, and reports when that dialog's
// first frame has been painted. Two kinds of dialog:
//   startup_probe program   the main dialog, started through the program's
//                           own start-up routine, with one emulated switch
//   startup_probe bare      a bare QDialog with one QComboBox holding one
//                           device path, as the main dialog's list does,
//                           run the same way
// It prints one line of key=value pairs (monotonic nanoseconds, comparable
// with the parent's clock), closes the dialog and exits.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "emulated_switch_bank.h"
#include "hid_pellam_app.h"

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

}  // namespace

int main(int argc, char** argv) {
  const long long mainNs = MonotonicNs();
  const bool program = argc > 1 && std::strcmp(argv[1], "program") == 0;
  const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
  if (!program && !bare) {
    std::fprintf(stderr, "usage: %s program|bare\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  FirstFrameWatcher watcher(mainNs, MonotonicNs());
  app.installEventFilter(&watcher);

  if (program) {
    EmulatedSwitchBank::Instance().Attach();
    theApp.InitInstance();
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
