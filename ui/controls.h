// The few widgets whose behaviour differs from Qt's stock ones.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

// Drop-down list that says when it is about to drop down and when it has
// closed up, and whether it is dropped down now.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent = nullptr);
  // True while the list's popup is on screen.
  bool IsDroppedDown() const { return droppedDown_; }
  void showPopup() override;

 signals:
  void dropDown();   // before the list is shown
  // After the list has closed, however it closed, and after an item picked
  // in it has become the current one. Delivered from the event loop.
  void closeUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* popup_ = nullptr;   // the window that holds the dropped-down list
  bool droppedDown_ = false;
};

// Check box drawn as a push button. It does not toggle when clicked: its
// owner sets the check state.
class PushLikeCheckBox : public QPushButton {
  Q_OBJECT
 public:
  explicit PushLikeCheckBox(QWidget* parent = nullptr);

 protected:
  void nextCheckState() override {}
};

// Edit field; with digitsOnly, keys that would type anything but a digit
// are refused (pasted text is not filtered).
class Edit : public QLineEdit {
  Q_OBJECT
 public:
  explicit Edit(bool digitsOnly, QWidget* parent = nullptr)
      : QLineEdit(parent), digitsOnly_(digitsOnly) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool digitsOnly_;
};

}  // namespace ui
