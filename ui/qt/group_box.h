// Group box that keeps its painted frame and title. Its controls are its
// siblings, drawn over it, so every repaint of one of them (a button's
// pressed look, say) repaints the group box beneath it too, and the style
// would lay out and draw the title anew each time. Where the box lies on a
// plain background (the dialog's), it paints that background and itself
// once into an image and copies the part asked for, until anything its
// look depends on changes; elsewhere it paints as the stock group box does.
#pragma once

#include <QGroupBox>
#include <QImage>

namespace ui::qt {

class GroupBox : public QGroupBox {
 public:
  explicit GroupBox(const QString& title, QWidget* parent = nullptr) : QGroupBox(title, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Everything the painted look depends on.
  struct Key {
    QSize pixels;
    qreal dpr = 0;
    QImage::Format format = QImage::Format_Invalid;
    int state = 0;
    qint64 palette = 0;
    QRgb beneath = 0;
    QFont font;
    QString title;
    const void* style = nullptr;
    bool operator==(const Key&) const = default;
  };
  QImage image_;
  Key key_;
};

}  // namespace ui::qt
