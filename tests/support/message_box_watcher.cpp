/*
 * Records the title, text, icon and parent of each message box as it is shown anywhere in the
 * application. It then presses Return on the box from a zero-delay timer, so the key arrives once
 * the box runs its own loop.
 */
#include "tests/support/message_box_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

MessageBoxWatcher::MessageBoxWatcher() { qApp->installEventFilter(this); }

MessageBoxWatcher::~MessageBoxWatcher() { qApp->removeEventFilter(this); }

std::vector<QString> MessageBoxWatcher::Texts() const {
  std::vector<QString> texts;
  for (const ShownMessage& m : shown_) texts.push_back(m.text);
  return texts;
}

bool MessageBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      shown_.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
      // Answer once the box runs its own loop.
      QPointer<QMessageBox> guard(box);
      // The guard skips the key press when the box is deleted before the timer fires.
      QTimer::singleShot(0, box, [guard] {
        if (guard) QTest::keyClick(guard, Qt::Key_Return);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}
