// The main dialog over a scripted HID library. One input is one run: the
// dialog is created (enumerating through the script), then the input picks
// actions (Connect, the six commands, list drop-down and close-up, device
// events with any name, typed frequencies, step choices) while the library
// answers from the same bytes. Memory errors are the sanitizers' to find;
// this driver traps when the dialog's state goes wrong: a connected look
// without a live handle (or the other way round), a handle still open or a
// registration still held after the dialog is gone. Path conversion and
// comparison are checked against a reference on every path the script makes.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <memory>

#include "ui/qt/dialog_widget.h"
#include "dialog/hid_pellam_dlg.h"
#include "protocol/plain_text.h"
#include "res/resource.h"
#include "fuzz/scripted_hid_library.h"
#include "control/switch_access.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Keeps every window off the screen (painting is not under test and would
// cost most of each run), and closes every message box as soon as its own
// loop runs.
class OffscreenWindows : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) {
        w->setAttribute(Qt::WA_DontShowOnScreen);
      }
    } else if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

QString FoldAscii(const QString& text) {
  QString folded = text;
  for (QChar& c : folded) {
    if (c >= u'A' && c <= u'Z') c = QChar(static_cast<char16_t>(c.unicode() + 32));
  }
  return folded;
}

// The library's text read from an exact-size buffer that need not hold a
// NUL, and path comparison against a reference that folds A-Z only.
QString CheckedPath(const std::string& bytes, const QString& other) {
  std::unique_ptr<char[]> buffer(new char[bytes.size() + 1]);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  const QString path = QString::fromStdString(control::TextFromLibrary(buffer.get(), bytes.size()));
  Require(path.size() <= static_cast<qsizetype>(bytes.size()));
  // The dialog compares UTF-8 text.
  const auto same = [](const QString& a, const QString& b) {
    return protocol::SamePath(a.toStdString(), b.toStdString());
  };
  Require(same(path, path));
  Require(same(path, path.toUpper()) == (FoldAscii(path) == FoldAscii(path.toUpper())));
  Require(same(path, other) == (FoldAscii(path) == FoldAscii(other)));
  Require(same(path, other) == same(other, path));
  return path;
}

class Run {
 public:
  explicit Run(scripted_hid::Script& script) : script_(script) {}

  void Go() {
    dlg_ = std::make_unique<CHID_PellamDlg>();
    ui::qt::Widget(*dlg_)->setAttribute(Qt::WA_DontShowOnScreen);
    dlg_->Create();
    Check();
    for (int actions = 0; actions < 48 && !script_.Empty(); ++actions) {
      Act(script_.Byte());
      Check();
    }
    dlg_.reset();
    Require(scripted_hid::OpenHandles() == 0);
    Require(scripted_hid::Registrations() == 0);
  }

 private:
  QWidget* Item(int id) const { return ui::qt::Item(*dlg_, id); }
  ui::qt::ComboBox* List(int id) const { return ui::qt::Item<ui::qt::ComboBox>(*dlg_, id); }
  void Click(int id) { static_cast<QAbstractButton*>(Item(id))->click(); }

  void Act(uint8_t action) {
    switch (action % 12) {
      case 0: Click(IDC_CONNECT); break;
      case 1:
      case 2: Click(kCommandButtonIds[script_.Byte() % 6]); break;
      case 3: DeviceEvent(); break;
      case 4: {
        // Drop down, maybe an event while down, close up.
        ui::qt::ComboBox* list = List(IDC_DEVICE_LIST);
        list->showPopup();
        if (script_.Byte() & 1) DeviceEvent();
        list->hidePopup();
        QCoreApplication::processEvents();
        break;
      }
      case 5: {
        // Any frequency text, pasted: the reading exchange must cope.
        const std::string raw = script_.Path();
        qobject_cast<QLineEdit*>(Item(IDC_RATE))
            ->setText(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
        break;
      }
      case 6: {
        const int index = script_.Byte() % 8;
        ui::qt::ComboBox* steps = List(IDC_STEP_COUNT);
        steps->setCurrentIndex(index);
        emit steps->activated(index);
        break;
      }
      case 7: static_cast<QCheckBox*>(Item(kStepCheckIds[script_.Byte() % 8]))->click(); break;
      case 8: {
        const std::string a = script_.Path();
        const std::string b = script_.Path();
        CheckedPath(a, QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
        break;
      }
      case 9: dlg_->RefreshDeviceList(); break;
      case 10: {
        // Select any item, as a person could while disconnected.
        ui::qt::ComboBox* list = List(IDC_DEVICE_LIST);
        if (list->isEnabled() && list->count() > 0) {
          list->setCurrentIndex(script_.Byte() % list->count());
        }
        break;
      }
      default: QCoreApplication::processEvents(); break;
    }
  }

  // Arrival, removal or anything else, with or without a record of any kind.
  void DeviceEvent() {
    static constexpr uint32_t kTypes[] = {hid::kDeviceArrival, hid::kDeviceRemoveComplete, 0x0007,
                                          0x8001};
    const uint8_t pick = script_.Byte();
    hid::DevBroadcastDeviceInterface record;
    record.header.deviceType = (pick & 0x10) ? 2 : hid::kDeviceTypeInterface;
    record.name = script_.Path();
    scripted_hid::RaiseDeviceEvent(kTypes[pick % 4], (pick & 0x20) ? nullptr : &record);
  }

  // The look and the held handle agree, and a held handle is a live one.
  void Check() const {
    const bool connected = ui::qt::Item<QPushButton>(*dlg_, IDC_CONNECT)->isChecked();
    Require(connected == (dlg_->m_hidDevice != nullptr));
    Require(scripted_hid::OpenHandles() == (connected ? 1u : 0u));
    if (connected) Require(scripted_hid::IsLive(dlg_->m_hidDevice));
    Require(List(IDC_DEVICE_LIST)->isEnabled() == !connected);
    Require(Item(IDC_ENABLE_SWITCHING)->isEnabled() == connected);
  }

  scripted_hid::Script& script_;
  std::unique_ptr<CHID_PellamDlg> dlg_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  static OffscreenWindows offscreen;
  app.installEventFilter(&offscreen);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scripted_hid::Script script(data, size);
  scripted_hid::Begin(&script);
  Run(script).Go();
  scripted_hid::Begin(nullptr);
  return 0;
}
