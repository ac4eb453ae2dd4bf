#include "controls.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

void ComboBox::showPopup() {
  emit dropDown();
  QComboBox::showPopup();
  droppedDown_ = true;
}

void ComboBox::hidePopup() {
  const bool wasDown = droppedDown_;
  QComboBox::hidePopup();
  droppedDown_ = false;
  if (wasDown) emit closeUp();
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
