#include "ui/qt/message_box_qt.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ui::qt {

void ShowMessageBox(QWidget* owner, MessageIcon icon, const QString& text) {
  const bool warning = icon == MessageIcon::Warning;
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                  QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QString::fromLatin1(warning ? kWarningBoxName : kInfoBoxName));
  box.exec();
  // Hand the keyboard back to the owner, also where no window manager does it,
  // so typing goes on in the field that has its focus.
  if (owner && owner->isVisible()) owner->window()->activateWindow();
}

}  // namespace ui::qt
