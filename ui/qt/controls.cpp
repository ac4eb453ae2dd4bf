#include "ui/qt/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTextDocument>
#include <QToolTip>

namespace ui::qt {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

bool ComboBox::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && ShowItemToolTip(event, this, currentIndex())) {
    return true;
  }
  return QComboBox::event(event);
}

bool ComboBox::ShowItemToolTip(QEvent* event, QWidget* over, int index) {
  if (!toolTipSource_) return false;
  const QString text = index >= 0 ? toolTipSource_(index) : QString();
  const auto* help = static_cast<QHelpEvent*>(event);
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    // Shown as plain text whatever it holds: device strings are not markup.
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap),
                       over);
  }
  return true;
}

void ComboBox::showPopup() {
  // The popup is watched rather than showPopup/hidePopup: an empty list never
  // shows it, and another window opening closes it without hidePopup. It is
  // made when first needed, here, as every way of dropping the list down
  // comes through showPopup.
  if (popup_ == nullptr) {
    popup_ = view()->window();
    popup_->installEventFilter(this);
    // Tooltips over the dropped-down list are asked of its viewport.
    view()->viewport()->installEventFilter(this);
  }
  emit dropDown();
  QComboBox::showPopup();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (popup_ != nullptr && event->type() == QEvent::ToolTip && watched == view()->viewport()) {
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    if (ShowItemToolTip(event, view()->viewport(), view()->indexAt(at).row())) return true;
  }
  if (watched == popup_) {
    if (event->type() == QEvent::Show) {
      droppedDown_ = true;
    } else if (event->type() == QEvent::Hide && droppedDown_) {
      droppedDown_ = false;
      // An item picked in the list becomes current only after the popup has
      // hidden, so the notification waits for the event loop.
      QMetaObject::invokeMethod(
          this, [this] { emit closeUp(); }, Qt::QueuedConnection);
    }
  }
  return QComboBox::eventFilter(watched, event);
}

PushLikeCheckBox::PushLikeCheckBox(QWidget* parent) : QPushButton(parent) { setCheckable(true); }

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

}  // namespace ui::qt
