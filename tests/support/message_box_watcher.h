// Answers the modal message boxes a test provokes: each box that opens while
// a watcher lives is recorded, then closed with a real Enter key press.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <vector>

struct ShownMessage {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
};

class MessageBoxWatcher : public QObject {
 public:
  MessageBoxWatcher();
  ~MessageBoxWatcher() override;

  const std::vector<ShownMessage>& Shown() const { return shown_; }
  // Texts of the boxes shown so far, in order.
  std::vector<QString> Texts() const;
  void Clear() { shown_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<ShownMessage> shown_;
};
