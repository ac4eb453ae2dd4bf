// The few widgets whose behaviour differs from Qt's stock ones.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>

namespace ui::qt {

// Drop-down list that says when it is about to drop down and when it has
// closed up, and whether it is dropped down now. Its tooltips can come from
// its owner, asked for only when one is about to show.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  // Plain text of the tooltip of item `index`; empty text shows none.
  using ToolTipSource = std::function<QString(int index)>;

  explicit ComboBox(QWidget* parent = nullptr);
  // True while the list's popup is on screen.
  bool IsDroppedDown() const { return droppedDown_; }
  void showPopup() override;

  // The closed list shows the tooltip of its current item, the dropped-down
  // list that of the item under the pointer. Without a source, Qt's own
  // tooltips apply.
  void SetToolTipSource(ToolTipSource source) { toolTipSource_ = std::move(source); }

 signals:
  void dropDown();  // before the list is shown
  // After the list has closed, however it closed, and after an item picked
  // in it has become the current one. Delivered from the event loop.
  void closeUp();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the source's tooltip for `index` at the help event's place, or
  // hides any. False when there is no source.
  bool ShowItemToolTip(QEvent* event, QWidget* over, int index);

  QWidget* popup_ = nullptr;  // the window that holds the dropped-down list
  bool droppedDown_ = false;
  ToolTipSource toolTipSource_;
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

}  // namespace ui::qt
