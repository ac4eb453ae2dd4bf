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
  explicit ComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  bool IsDroppedDown() const { return droppedDown_; }
  void showPopup() override;
  void hidePopup() override;

 signals:
  void dropDown();   // before the list is shown
  void closeUp();    // after the list has closed

 private:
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
