#include "kept_paint.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::qt {

namespace {
// Fusion draws a button from its style option alone and never animates it;
// other styles may animate a press or a hover, which kept pixels would freeze.
bool KeepableStyle(const QStyle* style) {
  return style != nullptr && std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

bool Integral(qreal v) { return std::floor(v) == v; }

// Where each row of `area` starts within a scan line of `image`, and its length, in bytes.
struct RowSpan {
  size_t offset;
  size_t bytes;
};
RowSpan RowsOf(const QImage& image, const QRect& area) {
  const size_t pixelBytes = static_cast<size_t>(image.depth()) / 8;
  return {static_cast<size_t>(area.x()) * pixelBytes, static_cast<size_t>(area.width()) * pixelBytes};
}

// True when `area` of `image` holds the same bytes as `pixels`.
bool SamePixels(const QImage& image, const QRect& area, const QImage& pixels) {
  if (pixels.size() != area.size() || pixels.format() != image.format()) return false;
  const RowSpan rows = RowsOf(image, area);
  for (int y = 0; y < area.height(); ++y) {
    if (std::memcmp(image.constScanLine(area.y() + y) + rows.offset, pixels.constScanLine(y),
                    rows.bytes) != 0) {
      return false;
    }
  }
  return true;
}
}  // namespace

KeptPaint::Look KeptPaint::LookOf(const QWidget& button, const QStyleOptionButton& option) {
  return Look{static_cast<int>(option.state),
              static_cast<int>(option.features),
              option.text,
              option.icon.cacheKey(),
              option.iconSize,
              option.direction,
              button.size(),
              button.devicePixelRatioF(),
              button.palette().cacheKey(),
              static_cast<int>(button.foregroundRole()),
              button.font(),
              button.style()};
}

bool KeptPaint::Replay(QWidget& button, const QPaintEvent& event, const Look& look) {
  device_ = nullptr;
  if (!KeepableStyle(button.style()) || !(QRegion(button.rect()) - event.region()).isEmpty()) {
    return false;
  }
  QPainter painter(&button);
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  // The button must cover whole device pixels at a whole-pixel offset, all
  // of them inside the image and inside the painter's clip.
  const QTransform t = painter.deviceTransform();
  const QSizeF pixels = QSizeF(look.size) * look.dpr;
  if (t.type() > QTransform::TxScale || t.m11() != look.dpr || t.m22() != look.dpr ||
      !Integral(t.dx()) || !Integral(t.dy()) || !Integral(pixels.width()) ||
      !Integral(pixels.height()) || image->depth() % 8 != 0 || !image->isDetached()) {
    return false;
  }
  const QRect area(static_cast<int>(t.dx()), static_cast<int>(t.dy()),
                   static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
  const QRegion clip = engine->systemClip();
  if (area.isEmpty() || !image->rect().contains(area) ||
      (!clip.isEmpty() && !(QRegion(area) - clip).isEmpty())) {
    return false;
  }

  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (!(it->look == look) || !SamePixels(*image, area, it->beneath)) continue;
    const RowSpan rows = RowsOf(*image, area);
    for (int y = 0; y < area.height(); ++y) {
      std::memcpy(image->scanLine(area.y() + y) + rows.offset, it->painted.constScanLine(y),
                  rows.bytes);
    }
    if (it != kept_.begin()) std::rotate(kept_.begin(), it, it + 1);
    ++replayed_;
    return true;
  }

  // Not kept yet: what lies beneath now is kept with what the style paints.
  next_ = Kept{look, image->copy(area), QImage()};
  device_ = image;
  area_ = area;
  return false;
}

void KeptPaint::Keep() {
  if (device_ == nullptr) return;
  next_.painted = device_->copy(area_);
  device_ = nullptr;
  // A look kept earlier over other pixels beneath gives way to this one.
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->look == next_.look) {
      kept_.erase(it);
      break;
    }
  }
  kept_.insert(kept_.begin(), std::move(next_));
  if (kept_.size() > kMaxLooks) kept_.pop_back();
}

}  // namespace ui::qt
