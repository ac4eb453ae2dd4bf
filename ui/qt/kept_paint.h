// Keeps the pixels a button last painted in each of its looks, so that a
// press or release, which repaints the whole button though only its
// pressed look changes, copies pixels instead of laying out and drawing its
// text and indicator anew.
//
// What is kept is what the style itself painted into the window's image,
// together with the pixels that lay beneath the button before it painted
// (its parent's background and any group box under it). The kept pixels are
// used only when the look and those pixels beneath are the same again, so
// they are the very pixels the style would paint, with the text smoothing
// the window uses. Anything else (a partial repaint, a scaled or offset
// device, another paint device, a style other than Fusion) paints as usual.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStyleOptionButton>
#include <QWidget>
#include <vector>

class QPaintEvent;

namespace ui::qt {

class KeptPaint {
 public:
  // Everything the look depends on besides the pixels beneath.
  struct Look {
    int state = 0;
    int features = 0;
    QString text;
    qint64 icon = 0;
    QSize iconSize;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSize size;
    qreal dpr = 0;
    qint64 palette = 0;
    int foreground = 0;
    QFont font;
    const void* style = nullptr;
    bool operator==(const Look&) const = default;
  };
  static Look LookOf(const QWidget& button, const QStyleOptionButton& option);

  // At the start of the button's paintEvent. True when the kept pixels of
  // this look were drawn and the painting is done; otherwise the button
  // paints as usual and then calls Keep.
  bool Replay(QWidget& button, const QPaintEvent& event, const Look& look);
  // After the usual painting that followed a false Replay.
  void Keep();

  // Looks kept at most: a button is mostly at rest or held down, each with
  // and without the pointer over it.
  static constexpr size_t kMaxLooks = 4;
  size_t LooksKept() const { return kept_.size(); }
  // Paints done by copying kept pixels.
  size_t Replayed() const { return replayed_; }

 private:
  struct Kept {
    Look look;
    QImage beneath;   // the window's pixels under the button before it painted
    QImage painted;   // the same pixels after it painted
  };
  std::vector<Kept> kept_;   // most recently used first
  // Set by a false Replay that can keep what follows: the look and the
  // pixels beneath, the window's image being painted and the button's
  // pixels in it. Null device_ when there is nothing to keep.
  Kept next_;
  QImage* device_ = nullptr;
  QRect area_;
  size_t replayed_ = 0;
};

// A button class whose painting goes through a KeptPaint.
template <class Button>
class KeptPaintButton : public Button {
 public:
  using Button::Button;
  const KeptPaint& Kept() const { return kept_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QStyleOptionButton option;
    this->initStyleOption(&option);
    if (kept_.Replay(*this, *event, KeptPaint::LookOf(*this, option))) return;
    Button::paintEvent(event);
    kept_.Keep();
  }

 private:
  KeptPaint kept_;
};

}  // namespace ui::qt
