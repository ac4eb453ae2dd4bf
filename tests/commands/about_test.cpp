// The About box: reached from the dialog's system menu, shows the HID
// library's version, runs modally and centred over the main dialog.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "dialog/about_dlg.h"
#include "tests/commands/command_fixture.h"
#include "res/version.h"

namespace {

// Waits for a modal dialog other than `main` to run, hands it to `act` once,
// and closes it by force if `act` has not closed it within a few seconds, so
// a fault cannot hang the test.
class ModalDriver : public QObject {
 public:
  ModalDriver(QWidget* main, std::function<void(QDialog*)> act)
      : main_(main), act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }
  bool Acted() const { return acted_; }
  bool ClosedByForce() const { return forced_; }

 private:
  void Poll() {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal || modal == main_) return;
    if (!acted_) {
      acted_ = true;
      seen_ = modal;
      act_(modal);
      return;
    }
    if (modal == seen_ && ++ticksAfter_ > 300) {
      forced_ = true;
      modal->done(0);
    }
  }

  QWidget* main_;
  std::function<void(QDialog*)> act_;
  QTimer timer_;
  QPointer<QDialog> seen_;
  bool acted_ = false;
  bool forced_ = false;
  int ticksAfter_ = 0;
};

// What a test saw of the About box while it ran.
struct AboutSeen {
  QString caption;
  QString version;
  bool modal = false;
  QWidget* parent = nullptr;
  QPoint centre;
  QSize size;
  QSize expectedSize;
  QStringList texts;  // static texts in template order, the version included
  bool iconShown = false;
  QString okText;
  bool okIsDefault = false;
};

AboutSeen Inspect(QDialog* box) {
  AboutSeen seen;
  seen.caption = box->windowTitle();
  seen.modal = box->isModal() || box->windowModality() != Qt::NonModal;
  seen.parent = box->parentWidget();
  seen.centre = box->frameGeometry().center();
  seen.size = box->size();
  auto* about = dynamic_cast<ui::qt::DialogWidget*>(box);
  if (about && dynamic_cast<CAboutDlg*>(about->Owner())) {
    seen.expectedSize = about->MapDialogRect(QRect(0, 0, 293, 54)).size();
    if (auto* version = about->Item<QLabel>(IDC_LIB_VERSION)) seen.version = version->text();
    if (auto* ok = about->Item<QPushButton>(ui::kIdOk)) {
      seen.okText = ok->text();
      seen.okIsDefault = ok->isDefault();
    }
  }
  for (QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (!label->pixmap().isNull()) {
      seen.iconShown = true;
    } else {
      seen.texts << label->text();
    }
  }
  return seen;
}

class AboutTest : public CommandTest {
 protected:
  QAction* AboutAction() const {
    for (QAction* action : Win()->GetSystemMenu()->actions())
      if (action->data().toUInt() == IDM_ABOUT) return action;
    return nullptr;
  }

  // Runs `open`, which must bring up the About box; inspects the box and
  // closes it with `close`. Fails the test if no box appeared or it did not
  // close; gives nothing when `open` failed fatally, so the caller's check of
  // the result ends the test there.
  std::optional<AboutSeen> RunAbout(const std::function<void()>& open,
                                    const std::function<void(QDialog*)>& close) {
    std::optional<AboutSeen> seen;
    ModalDriver driver(Win(), [&](QDialog* box) {
      seen = Inspect(box);
      close(box);
    });
    open();
    if (HasFatalFailure()) return std::nullopt;
    // Menus and boxes may still be on their way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Acted(); }, 3000)) << "no About box";
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 3000));
    EXPECT_FALSE(driver.ClosedByForce()) << "the About box did not close";
    return seen;
  }

  // Where a key typed now goes first.
  QWidget* FocusedWidget() const {
    QWidget* focused = Win()->focusWidget();
    return focused ? focused : Win();
  }

  std::optional<AboutSeen> RunAboutByAction() {
    return RunAbout(
        [this] {
          QAction* about = AboutAction();
          ASSERT_NE(about, nullptr) << "no About entry in the system menu";
          about->trigger();
        },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
  }
};

// The entry closes the dialog's system menu, after a separator.
TEST_F(AboutTest, SystemMenuEndsWithTheAboutEntry) {
  Open();
  const QList<QAction*> actions = Win()->GetSystemMenu()->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), QStringLiteral("&About Orvane Quenmar"));
  EXPECT_EQ(actions.back()->data().toUInt(), IDM_ABOUT);
}

// How the menu is opened, how the entry is chosen, how the box is closed:
// all with real input.
enum class MenuOpen { RightClick, ShiftF10, MenuKey };
enum class Choose { Mouse, Mnemonic };
enum class Close { ClickOk, Enter, Escape };

struct RouteCase {
  const char* name;
  MenuOpen open;
  Choose choose;
  Close close;
};
void PrintTo(const RouteCase& x, std::ostream* os) { *os << x.name; }

class AboutRouteTest : public AboutTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AboutRouteTest, OpensFromTheContextMenuAndCloses) {
  const RouteCase& c = GetParam();
  Open();
  Win()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
  QMenu* menu = Win()->GetSystemMenu();

  const auto seen = RunAbout(
      [&] {
        switch (c.open) {
          case MenuOpen::RightClick:
            // Through the window, as the window system delivers it, so the
            // context-menu event is made from the click; on a spot of the
            // dialog outside every control.
            QTest::mouseClick(Win()->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
            break;
          case MenuOpen::ShiftF10:
            QTest::keyClick(FocusedWidget(), Qt::Key_F10, Qt::ShiftModifier);
            break;
          case MenuOpen::MenuKey: QTest::keyClick(FocusedWidget(), Qt::Key_Menu); break;
        }
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) << "no menu";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        if (c.choose == Choose::Mouse) {
          QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                            menu->actionGeometry(AboutAction()).center());
        } else {
          QTest::keyClick(menu, Qt::Key_A);
        }
      },
      [&](QDialog* box) {
        switch (c.close) {
          case Close::ClickOk:
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
            break;
          case Close::Enter: QTest::keyClick(box, Qt::Key_Return); break;
          case Close::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        }
      });

  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->caption, QStringLiteral("About Orvane Tavolix"));
  EXPECT_TRUE(seen->modal);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(Win()->isVisible());
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, AboutRouteTest,
                         ::testing::Values(RouteCase{"RightClickMouseOk", MenuOpen::RightClick,
                                                     Choose::Mouse, Close::ClickOk},
                                           RouteCase{"ShiftF10MnemonicEnter", MenuOpen::ShiftF10,
                                                     Choose::Mnemonic, Close::Enter},
                                           RouteCase{"MenuKeyMouseEscape", MenuOpen::MenuKey,
                                                     Choose::Mouse, Close::Escape}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The template: caption, size, icon, texts in order, OK as default button;
// a modal child of the main dialog, centred over it.
TEST_F(AboutTest, ShowsItsTemplateCentredOverTheMainDialog) {
  Open();
  bank.SetLibraryVersion(6, 14, 1);
  const auto seen = RunAboutByAction();
  ASSERT_TRUE(seen.has_value());

  EXPECT_EQ(seen->caption, QStringLiteral("About Orvane Tavolix"));
  EXPECT_EQ(seen->size, seen->expectedSize);
  EXPECT_TRUE(seen->iconShown);
  ASSERT_EQ(seen->texts.size(), 4);
  // The product and the project's version, major and minor.
  EXPECT_EQ(
      seen->texts[0],
      QStringLiteral("Orvane Tavolix %1.%2").arg(TAVOLIX_VERSION_MAJOR).arg(TAVOLIX_VERSION_MINOR));
  EXPECT_FALSE(seen->texts[1].trimmed().isEmpty());  // the legal notice
  EXPECT_EQ(seen->texts[2], QStringLiteral("HID Device Library Version:"));
  EXPECT_EQ(seen->texts[3], QStringLiteral("6.14"));
  EXPECT_EQ(seen->okText, QStringLiteral("OK"));
  EXPECT_TRUE(seen->okIsDefault);

  EXPECT_TRUE(seen->modal);
  EXPECT_EQ(seen->parent, Win());
  const QPoint mainCentre = Win()->frameGeometry().center();
  EXPECT_LE((seen->centre - mainCentre).manhattanLength(), 4)
      << "About centre " << seen->centre.x() << "," << seen->centre.y() << " main centre "
      << mainCentre.x() << "," << mainCentre.y();
}

struct VersionCase {
  const char* name;
  uint8_t major;
  uint8_t minor;
  int32_t release;
  bool fails;
  const char* shown;
};
void PrintTo(const VersionCase& x, std::ostream* os) { *os << x.name; }

class AboutVersionTest : public AboutTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AboutVersionTest, ShowsTheLibraryVersion) {
  const VersionCase& c = GetParam();
  Open();
  bank.SetLibraryVersion(c.major, c.minor, c.release);
  if (c.fails) bank.FailAlways(HidOperation::GetHidLibraryVersion);
  const int calls = bank.CallCount(HidOperation::GetHidLibraryVersion);

  const auto seen = RunAboutByAction();

  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->version, QString::fromLatin1(c.shown));
  EXPECT_EQ(bank.CallCount(HidOperation::GetHidLibraryVersion), calls + 1);
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, AboutVersionTest,
    ::testing::Values(VersionCase{"Release", 6, 14, 1, false, "6.14"},
                      VersionCase{"Debug", 6, 14, 0, false, "6.14 (Debug)"},
                      VersionCase{"NoLeadingZeros", 1, 5, 1, false, "1.5"},
                      // Unsigned numbers; any non-zero release, negative too, is a release build.
                      VersionCase{"HighNumbersNegativeRelease", 255, 200, -1, false, "255.200"},
                      VersionCase{"ZeroDebug", 0, 0, 0, false, "0.0 (Debug)"},
                      VersionCase{"LibraryFails", 6, 14, 1, true, "Major.Minor"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The box needs no switch and leaves a connection as it was.
class AboutConnectionTest : public AboutTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AboutConnectionTest, LeavesTheConnectionAsItWas) {
  const bool connected = GetParam();
  if (connected) {
    ASSERT_NO_FATAL_FAILURE(OpenConnected());
  } else {
    bank.Attach();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  bank.SetLibraryVersion(2, 7, 1);
  const DialogLook look = CurrentLook();
  const size_t handles = bank.OpenHandleCount();

  const auto seen = RunAboutByAction();

  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->version, QStringLiteral("2.7"));
  EXPECT_EQ(CurrentLook(), look);
  EXPECT_EQ(bank.OpenHandleCount(), handles);
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Switch, AboutConnectionTest, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "Connected" : "Disconnected"; });

}  // namespace
