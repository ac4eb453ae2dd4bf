#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ui {

void WarningBox(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("WarningBox"));
  box.exec();
}

}  // namespace ui
