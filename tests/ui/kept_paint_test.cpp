// Buttons that keep their painted looks show exactly what stock buttons
// show: at rest, held down and released by the mouse, with the pointer over
// them, with keyboard focus, and after each change of their look or of what
// lies beneath them. And they do copy kept pixels when nothing changed.
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "kept_paint.h"

namespace {

using ui::qt::KeptPaintButton;

enum class Kind { Radio, Push, CheckablePush };

QAbstractButton* MakeButton(Kind kind, bool kept) {
  const QString text = QStringLiteral("Choose Steps and Control");
  switch (kind) {
    case Kind::Radio:
      return kept ? new KeptPaintButton<QRadioButton>(text) : new QRadioButton(text);
    case Kind::Push:
      return kept ? new KeptPaintButton<QPushButton>(text) : new QPushButton(text);
    case Kind::CheckablePush: {
      QPushButton* b = kept ? new KeptPaintButton<QPushButton>(text) : new QPushButton(text);
      b->setCheckable(true);
      return b;
    }
  }
  return nullptr;
}

const ui::qt::KeptPaint* KeptOf(QAbstractButton* b) {
  if (auto* r = dynamic_cast<KeptPaintButton<QRadioButton>*>(b)) return &r->Kept();
  if (auto* p = dynamic_cast<KeptPaintButton<QPushButton>*>(b)) return &p->Kept();
  return nullptr;
}

// A window as the dialog lays out a button: over a group box, with a
// plain patch beneath part of it whose colour can change, and a second
// button to take the focus.
struct Form {
  QWidget window;
  QGroupBox* box;
  QWidget* patch;
  QAbstractButton* button;
  QPushButton* other;

  Form(Kind kind, bool kept) {
    window.setFixedSize(260, 160);
    box = new QGroupBox(QStringLiteral("Select Path"), &window);
    box->setGeometry(10, 10, 230, 120);
    patch = new QWidget(&window);
    patch->setGeometry(20, 50, 40, 30);
    patch->setAutoFillBackground(true);
    button = MakeButton(kind, kept);
    button->setParent(&window);
    button->setGeometry(20, 40, 200, 24);
    other = new QPushButton(QStringLiteral("Set"), &window);
    other->setGeometry(20, 90, 60, 24);
  }
  QImage Screen() const {
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
  }
};

struct Change {
  const char* name;
  std::function<void(Form&)> apply;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"Nothing", [](Form&) {}},
    {"Checked", [](Form& f) { f.button->setChecked(true); }},
    {"Disabled", [](Form& f) { f.button->setEnabled(false); }},
    {"Text", [](Form& f) { f.button->setText(QStringLiteral("Set")); }},
    {"Resized", [](Form& f) { f.button->resize(120, 30); }},
    {"Font", [](Form& f) {
       QFont font = f.button->font();
       font.setPointSize(font.pointSize() + 3);
       f.button->setFont(font);
     }},
    {"Palette", [](Form& f) {
       QPalette palette = f.button->palette();
       palette.setColor(QPalette::ButtonText, Qt::red);
       palette.setColor(QPalette::WindowText, Qt::red);
       f.button->setPalette(palette);
     }},
    {"StyleSheet", [](Form& f) { f.button->setStyleSheet(QStringLiteral("color: blue")); }},
    {"PatchBeneath", [](Form& f) {
       QPalette palette = f.patch->palette();
       palette.setColor(QPalette::Window, QColor(40, 160, 60));
       f.patch->setPalette(palette);
     }},
    {"GroupBoxBeneath", [](Form& f) { f.box->setGeometry(10, 30, 230, 100); }},
    {"WindowBackground", [](Form& f) {
       QPalette palette = f.window.palette();
       palette.setColor(QPalette::Window, QColor(200, 220, 240));
       f.window.setPalette(palette);
     }},
    {"KeyboardFocus", [](Form& f) {
       f.other->setFocus(Qt::OtherFocusReason);
       QTest::keyClick(&f.window, Qt::Key_Tab);
     }},
    {"PointerOver", [](Form& f) { QTest::mouseMove(f.button, f.button->rect().center()); }},
};

// What a window shows at each step: at rest, then at each press and release
// of two real clicks on the button (the second one meets kept looks), before
// and after the change. Each window is shown on its own, active, so focus
// looks the same in both.
struct Shot {
  std::string when;
  QImage screen;
};

std::vector<Shot> Scenario(Kind kind, bool kept, const Change& change) {
  std::vector<Shot> shots;
  // The pointer starts outside the window, wherever an earlier test left it.
  QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(1, 1));
  QApplication::processEvents();
  Form f(kind, kept);
  f.window.show();
  f.window.activateWindow();
  if (!QTest::qWaitForWindowActive(&f.window) || f.button->underMouse()) return shots;
  const QPoint where(8, f.button->height() / 2);
  for (const char* phase : {"before the change", "after the change"}) {
    if (std::string(phase) == "after the change") change.apply(f);
    shots.push_back({std::string(phase) + ", at rest", f.Screen()});
    for (const char* click : {"first", "second"}) {
      QTest::mousePress(f.button, Qt::LeftButton, {}, where);
      shots.push_back({std::string(phase) + ", " + click + " click held down", f.Screen()});
      QTest::mouseRelease(f.button, Qt::LeftButton, {}, where);
      shots.push_back({std::string(phase) + ", " + click + " click released", f.Screen()});
    }
  }
  return shots;
}

class KeptPaintTest : public ::testing::TestWithParam<std::tuple<Kind, Change>> {};

TEST_P(KeptPaintTest, ShowsWhatTheStockButtonShows) {
  const auto [kind, change] = GetParam();
  const std::vector<Shot> kept = Scenario(kind, true, change);
  const std::vector<Shot> stock = Scenario(kind, false, change);
  ASSERT_FALSE(kept.empty()) << "the window could not be shown with the pointer away";
  ASSERT_FALSE(stock.empty()) << "the window could not be shown with the pointer away";
  ASSERT_EQ(kept.size(), stock.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    ASSERT_FALSE(stock[i].screen.isNull()) << stock[i].when;
    EXPECT_EQ(kept[i].screen, stock[i].screen) << kept[i].when;
  }
}

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::Radio: return "Radio";
    case Kind::Push: return "Push";
    case Kind::CheckablePush: return "CheckablePush";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptPaintTest,
                         ::testing::Combine(::testing::Values(Kind::Radio, Kind::Push,
                                                              Kind::CheckablePush),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& tc) {
                           return KindName(std::get<0>(tc.param)) + "_" +
                                  std::get<1>(tc.param).name;
                         });

// Repeated clicks with nothing else changing copy kept pixels, at most one
// kept look per state the button went through.
TEST(KeptPaint, RepeatedClicksCopyKeptPixels) {
  for (Kind kind : {Kind::Radio, Kind::Push, Kind::CheckablePush}) {
    SCOPED_TRACE(KindName(kind));
    Form f(kind, true);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    const ui::qt::KeptPaint* kept = KeptOf(f.button);
    ASSERT_NE(kept, nullptr);
    for (int i = 0; i < 6; ++i) QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(8, 12));
    f.Screen();
    EXPECT_GE(kept->Replayed(), 8u);
    EXPECT_LE(kept->LooksKept(), ui::qt::KeptPaint::kMaxLooks);
  }
}

// Under a style sheet the style is no longer Fusion's own: nothing is kept.
TEST(KeptPaint, OtherStylesPaintAsUsual) {
  Form f(Kind::Push, true);
  f.button->setStyleSheet(QStringLiteral("color: blue"));
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  for (int i = 0; i < 3; ++i) QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(8, 12));
  f.Screen();
  EXPECT_EQ(KeptOf(f.button)->LooksKept(), 0u);
  EXPECT_EQ(KeptOf(f.button)->Replayed(), 0u);
}

}  // namespace
