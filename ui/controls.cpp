#include "controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

namespace ui {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

void ComboBox::showPopup() {
  // The popup is watched rather than showPopup/hidePopup: an empty list never
  // shows it, and another window opening closes it without hidePopup. It is
  // made when first needed, here, as every way of dropping the list down
  // comes through showPopup.
  if (popup_ == nullptr) {
    popup_ = view()->window();
    popup_->installEventFilter(this);
  }
  emit dropDown();
  QComboBox::showPopup();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == popup_) {
    if (event->type() == QEvent::Show) {
      droppedDown_ = true;
    } else if (event->type() == QEvent::Hide && droppedDown_) {
      droppedDown_ = false;
      // An item picked in the list becomes current only after the popup has
      // hidden, so the notification waits for the event loop.
      QMetaObject::invokeMethod(this, [this] { emit closeUp(); }, Qt::QueuedConnection);
    }
  }
  return QComboBox::eventFilter(watched, event);
}

PushLikeCheckBox::PushLikeCheckBox(QWidget* parent) : QPushButton(parent) {
  setCheckable(true);
}

void Edit::keyPressEvent(QKeyEvent* event) {
  if (digitsOnly_ && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const QString typed = event->text();
    bool printable = false;
    bool allDigits = true;
    for (QChar c : typed) {
      if (!c.isPrint()) continue;
      printable = true;
      if (c < u'0' || c > u'9') allDigits = false;
    }
    if (printable && !allDigits) {
      QApplication::beep();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace ui
