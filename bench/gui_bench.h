// Helpers for benchmarks that drive real widgets on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace bench {

// Closes any message box at once and remembers that one appeared, so a
// benchmark that provokes one reports an error instead of waiting forever.
class MessageBoxGuard : public QObject {
 public:
  MessageBoxGuard() { qApp->installEventFilter(this); }
  ~MessageBoxGuard() override { qApp->removeEventFilter(this); }
  // Texts shown since the last call.
  QStringList TakeShown() {
    QStringList shown = shown_;
    shown_.clear();
    return shown;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        shown_ << box->text();
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QStringList shown_;
};

// Qt on the offscreen platform unless the caller chose one.
inline void UseOffscreenPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace bench
