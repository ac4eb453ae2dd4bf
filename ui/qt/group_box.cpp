#include "group_box.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <optional>

namespace ui::qt {

namespace {
// The solid colour that lies beneath `box`: its parent's background, when
// the parent fills it with one colour and no earlier sibling overlaps the
// box.
std::optional<QColor> BackgroundBeneath(const QWidget* box) {
  const QWidget* parent = box->parentWidget();
  if (parent == nullptr || !(parent->isWindow() || parent->autoFillBackground())) return {};
  const QBrush brush = parent->palette().brush(parent->backgroundRole());
  if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return {};
  for (const QObject* child : parent->children()) {
    if (child == box) break;
    const auto* sibling = qobject_cast<const QWidget*>(child);
    if (sibling && !sibling->isWindow() && sibling->isVisible() &&
        sibling->geometry().intersects(box->geometry())) {
      return {};
    }
  }
  return brush.color();
}

// Paints the box as QGroupBox does (QStylePainter smooths pixmaps).
void PaintBox(QPainter& painter, const QStyleOptionGroupBox& option, const QWidget* box) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  box->style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, box);
}
}  // namespace

void GroupBox::paintEvent(QPaintEvent* event) {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  QPainter painter(this);
  // The kept image has the format of the image the window is painted into,
  // and the background beneath painted first, so copying it gives the very
  // pixels that painting the box there gives (the title keeps the text
  // smoothing the window uses).
  const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  const std::optional<QColor> beneath = BackgroundBeneath(this);
  if (target == nullptr || target->devType() != QInternal::Image || !beneath) {
    image_ = QImage();
    PaintBox(painter, option, this);
    return;
  }
  const qreal dpr = devicePixelRatioF();
  const Key key{(QSizeF(size()) * dpr).toSize(),
                dpr,
                static_cast<const QImage*>(target)->format(),
                static_cast<int>(option.state),
                palette().cacheKey(),
                beneath->rgba(),
                font(),
                title(),
                style()};
  if (image_.isNull() || !(key == key_)) {
    image_ = QImage(key.pixels, key.format);
    image_.setDevicePixelRatio(dpr);
    image_.fill(*beneath);
    QPainter imagePainter(&image_);
    imagePainter.setFont(font());
    imagePainter.setPen(palette().color(foregroundRole()));
    imagePainter.setBackground(palette().brush(backgroundRole()));
    PaintBox(imagePainter, option, this);
    key_ = key;
  }
  const QRect r = event->rect();
  painter.drawImage(r, image_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

}  // namespace ui::qt
