// Program-wide set-up and resources on Qt.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

#include "ui/application.h"
#include "ui/qt/dialog_widget.h"
#include "ui/icon.h"

namespace ui {

void InitCommonControls() {
  // Qt's widgets need no set-up of their own.
}

void SetRegistryKey(std::string_view root) {
  QCoreApplication::setOrganizationName(qt::ToQString(root));
}

int DefaultIconSize() { return 32; }

std::string AppTitle() { return qt::ToUtf8(QCoreApplication::applicationName()); }

Icon LoadIconResource(int resourceId, int size) {
  // Icon resources live under :/icons/<number>/, one image per size named
  // <size>.png; only the image of the size asked for is read. Without one,
  // the nearest of the others is scaled.
  const QString exact = QStringLiteral(":/icons/%1/%2.png").arg(resourceId).arg(size);
  QIcon icon;
  if (QFile::exists(exact)) {
    icon.addFile(exact, QSize(size, size));
  } else {
    const QDir dir(QStringLiteral(":/icons/%1").arg(resourceId));
    for (const QString& file : dir.entryList(QDir::Files)) icon.addFile(dir.filePath(file));
  }
  if (icon.isNull()) return {};
  return Icon(std::make_shared<const QIcon>(icon.pixmap(size, size)), size);
}

}  // namespace ui

namespace ui::qt {

QIcon ToQIcon(const Icon& icon) {
  const auto* q = static_cast<const QIcon*>(icon.Handle());
  return q ? *q : QIcon();
}

}  // namespace ui::qt

#include <QSocketNotifier>

#include "ui/descriptor_watch.h"

namespace ui {

namespace {
class SocketWatch : public DescriptorWatch {
 public:
  SocketWatch(int fd, std::function<void()> onReadable) : notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                     [handler = std::move(onReadable)] { handler(); });
  }

 private:
  QSocketNotifier notifier_;
};
}  // namespace

std::unique_ptr<DescriptorWatch> WatchDescriptor(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return nullptr;
  return std::make_unique<SocketWatch>(fd, std::move(onReadable));
}

}  // namespace ui
