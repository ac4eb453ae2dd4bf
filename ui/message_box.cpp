#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ui {

namespace {
void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& name) {
  QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(name);
  box.exec();
  // Hand the keyboard back to the owner, also where no window manager does it,
  // so typing goes on in the field that has its focus.
  if (owner && owner->isVisible()) owner->window()->activateWindow();
}
}  // namespace

void WarningBox(QWidget* owner, const QString& text) {
  ShowBox(owner, QMessageBox::Warning, text, QStringLiteral("WarningBox"));
}

void InfoBox(QWidget* owner, const QString& text) {
  ShowBox(owner, QMessageBox::Information, text, QStringLiteral("InfoBox"));
}

}  // namespace ui
