// The group box that keeps its painting shows exactly what the stock group
// box shows, as it first appears, under a button pressed over it, and after
// each change of what its look depends on.
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "group_box.h"

namespace {

// A window with a group box and a button over it, as the dialog places them.
struct Form {
  QWidget window;
  QGroupBox* box;
  QPushButton* button;

  explicit Form(QGroupBox* groupBox) : box(groupBox) {
    window.setFixedSize(240, 160);
    box->setParent(&window);
    box->setGeometry(10, 10, 200, 120);
    button = new QPushButton(QStringLiteral("Enable Switching"), &window);
    button->setGeometry(20, 90, 150, 28);
  }
  QImage Screen() const {
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
  }
};

struct Change {
  const char* name;
  std::function<void(QGroupBox*)> apply;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class GroupBoxTest : public ::testing::TestWithParam<Change> {
 protected:
  Form kept{new ui::qt::GroupBox(QStringLiteral("Select Path"))};
  Form stock{new QGroupBox(QStringLiteral("Select Path"))};

  void SetUp() override {
    for (Form* f : {&kept, &stock}) {
      f->window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&f->window));
    }
  }
  // Both windows show the same pixels, at rest and with the button held down.
  void ExpectSame() {
    ASSERT_EQ(kept.Screen(), stock.Screen());
    EXPECT_EQ(kept.window.grab().toImage(), stock.window.grab().toImage());
    for (Form* f : {&kept, &stock}) {
      f->button->setDown(true);
      f->button->repaint();
    }
    EXPECT_EQ(kept.Screen(), stock.Screen()) << "button held down";
    for (Form* f : {&kept, &stock}) {
      f->button->setDown(false);
      f->button->repaint();
    }
    EXPECT_EQ(kept.Screen(), stock.Screen()) << "button released";
  }
};

TEST_P(GroupBoxTest, PaintsAsTheStockGroupBox) {
  ASSERT_NO_FATAL_FAILURE(ExpectSame());
  for (Form* f : {&kept, &stock}) GetParam().apply(f->box);
  ExpectSame();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GroupBoxTest,
    ::testing::Values(
        Change{"Nothing", [](QGroupBox*) {}},
        Change{"Title", [](QGroupBox* b) { b->setTitle(QStringLiteral("Switching Rate")); }},
        Change{"Disabled", [](QGroupBox* b) { b->setEnabled(false); }},
        Change{"Resized", [](QGroupBox* b) { b->resize(150, 140); }},
        Change{"Font", [](QGroupBox* b) {
                 QFont font = b->font();
                 font.setPointSize(font.pointSize() + 4);
                 b->setFont(font);
               }},
        Change{"Palette", [](QGroupBox* b) {
                 QPalette palette = b->palette();
                 palette.setColor(QPalette::WindowText, Qt::red);
                 b->setPalette(palette);
               }},
        Change{"WindowBackground", [](QGroupBox* b) {
                 QPalette palette = b->window()->palette();
                 palette.setColor(QPalette::Window, QColor(200, 220, 240));
                 b->window()->setPalette(palette);
               }}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
