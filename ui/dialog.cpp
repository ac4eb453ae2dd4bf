#include "dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "data_exchange.h"
#include "group_box.h"

namespace ui {

namespace {
// Rounded a * b / c for the non-negative values of dialog geometry.
int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }

bool IsPushButtonKind(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

// An automatic radio button: a click checks it and never unchecks it. Qt's
// own lets a click uncheck a radio button that is alone among its siblings.
// The area that takes a click (indicator and text) is measured once, not
// laid out anew at every press and release, until what it depends on changes.
class AutoRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }

  bool hitButton(const QPoint& pos) const override {
    const ClickKey key{size(), text(), font(), style(), layoutDirection(), iconSize(),
                       icon().cacheKey()};
    if (!(key == clickKey_)) {
      QStyleOptionButton option;
      initStyleOption(&option);
      clickRect_ = style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, this);
      clickKey_ = key;
    }
    return clickRect_.contains(pos);
  }

 private:
  struct ClickKey {
    QSize size;
    QString text;
    QFont font;
    const void* style = nullptr;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QSize iconSize;
    qint64 icon = 0;
    bool operator==(const ClickKey&) const = default;
  };
  mutable ClickKey clickKey_;
  mutable QRect clickRect_;
};
}  // namespace

Dialog::Dialog(const DialogTemplate& tmpl, QWidget* parent) : QDialog(parent), tmpl_(tmpl) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl_.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(tmpl_.caption);

  QFont font(tmpl_.fontFamily, tmpl_.fontPointSize);
  setFont(font);
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseUnits_ = QSize((letters / 26 + 1) / 2, fm.height());
}

Dialog::~Dialog() = default;

QRect Dialog::MapDialogRect(const QRect& du) const {
  const int bx = baseUnits_.width();
  const int by = baseUnits_.height();
  return QRect(MulDiv(du.x(), bx, 4), MulDiv(du.y(), by, 8), MulDiv(du.width(), bx, 4),
               MulDiv(du.height(), by, 8));
}

QWidget* Dialog::GetDlgItem(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

QWidget* Dialog::BuildControl(const ControlTemplate& c) {
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::GroupBox:
      w = new GroupBox(c.text, this);
      break;
    case ControlKind::ComboBox: {
      auto* combo = new ComboBox(this);
      combo->addItems(c.items);
      w = combo;
      break;
    }
    case ControlKind::CheckBox:
      w = new QCheckBox(c.text, this);
      break;
    case ControlKind::PushLikeCheckBox: {
      auto* button = new PushLikeCheckBox(this);
      button->setText(c.text);
      button->setAutoDefault(false);
      w = button;
      break;
    }
    case ControlKind::RadioButton:
      w = new AutoRadioButton(c.text, this);
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(c.text, this);
      button->setAutoDefault(false);
      button->setDefault(c.kind == ControlKind::DefPushButton);
      w = button;
      break;
    }
    case ControlKind::Static: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setText(c.text);
      w = label;
      break;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(this);
      const QRect px = MapDialogRect(QRect(c.x, c.y, c.w, c.h));
      label->setPixmap(QIcon(c.text).pixmap(px.size()));
      w = label;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new Edit((c.style & kDigits) != 0, this);
      edit->setReadOnly((c.style & kReadOnly) != 0);
      edit->setFrame((c.style & kBorder) != 0);
      w = edit;
      break;
    }
  }
  w->setObjectName(QString::fromLatin1(c.name));

  QRect px = MapDialogRect(QRect(c.x, c.y, c.w, c.h));
  if (c.kind == ControlKind::ComboBox) {
    // The template gives the height of the dropped-down list; the closed
    // list is as tall as its contents need.
    px.setHeight(std::min(px.height(), w->sizeHint().height()));
  }
  w->setGeometry(px);

  const bool focusable = c.kind != ControlKind::GroupBox && c.kind != ControlKind::Static &&
                         c.kind != ControlKind::Icon;
  if (!focusable) {
    w->setFocusPolicy(Qt::NoFocus);
  } else {
    w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  w->setProperty("uiKind", static_cast<int>(c.kind));
  return w;
}

void Dialog::BuildControls() {
  setFixedSize(MapDialogRect(QRect(0, 0, tmpl_.w, tmpl_.h)).size());
  QWidget* previous = nullptr;
  for (const ControlTemplate& c : tmpl_.controls) {
    QWidget* w = BuildControl(c);
    if (c.id != kNoId) items_[c.id] = w;
    if (w->focusPolicy() & Qt::TabFocus) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }

  // OK and Cancel buttons end the dialog the usual way.
  if (auto* ok = Item<QAbstractButton>(IDOK)) connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  if (auto* cancel = Item<QAbstractButton>(IDCANCEL))
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });

  systemMenu_ = new QMenu(this);
  if (tmpl_.minimizeBox) systemMenu_->addAction(tr("Mi&nimize"))->setData(SC_MINIMIZE);
  systemMenu_->addAction(tr("&Close"))->setData(SC_CLOSE);
  connect(systemMenu_, &QMenu::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) OnSysCommand(action->data().toUInt());
  });
}

void Dialog::ConnectNotification(Notification code, int id, std::function<void()> handler) {
  QWidget* w = GetDlgItem(id);
  if (!w) return;
  switch (code) {
    case Notification::Clicked:
      if (auto* button = qobject_cast<QAbstractButton*>(w))
        connect(button, &QAbstractButton::clicked, this, handler);
      break;
    case Notification::DropDown:
      if (auto* combo = qobject_cast<ComboBox*>(w)) connect(combo, &ComboBox::dropDown, this, handler);
      break;
    case Notification::CloseUp:
      if (auto* combo = qobject_cast<ComboBox*>(w)) connect(combo, &ComboBox::closeUp, this, handler);
      break;
    case Notification::SelChange:
      if (auto* combo = qobject_cast<QComboBox*>(w))
        connect(combo, &QComboBox::activated, this, handler);
      break;
  }
}

bool Dialog::Create() {
  if (created_) return false;
  created_ = true;
  BuildControls();
  OnInitDialog();
  if (!ended_) show();
  return true;
}

int Dialog::DoModal() {
  if (created_) return -1;
  created_ = true;
  BuildControls();
  OnInitDialog();
  if (!ended_) exec();
  DestroyWindow();
  return result_;
}

void Dialog::DestroyWindow() {
  if (!created_ || destroyed_) return;
  destroyed_ = true;
  OnDestroy();
  hide();
}

void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  QDialog::done(result);
}

bool Dialog::OnInitDialog() { return UpdateData(false); }

void Dialog::DoDataExchange(DataExchange*) {}

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.Failed();
}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnSysCommand(uint32_t id) {
  switch (id & 0xFFF0) {
    case SC_MINIMIZE:
      showMinimized();
      break;
    case SC_CLOSE:
      close();
      break;
    default:
      break;
  }
}

void Dialog::ShowSystemMenu(const QPoint& globalPos) {
  if (systemMenu_) systemMenu_->popup(globalPos);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    // A focused push button takes Enter; otherwise the default push button,
    // and without one the dialog's OK handling.
    QWidget* focused = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focused);
        button && button->isEnabled() &&
        IsPushButtonKind(static_cast<ControlKind>(button->property("uiKind").toInt()))) {
      button->click();
    } else if (auto* def = [this]() -> QPushButton* {
                 for (const ControlTemplate& c : tmpl_.controls)
                   if (c.kind == ControlKind::DefPushButton) return Item<QPushButton>(c.id);
                 return nullptr;
               }();
               def) {
      if (def->isEnabled()) def->click();
    } else {
      OnOK();
    }
    event->accept();
    return;
  }
  if (plain && key == Qt::Key_Escape) {
    OnCancel();
    event->accept();
    return;
  }
  if ((key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) ||
      (plain && key == Qt::Key_Menu)) {
    ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (isVisible()) OnCancel();
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
  ShowSystemMenu(event->globalPos());
  event->accept();
}

void Dialog::reject() { OnCancel(); }

void Dialog::accept() { OnOK(); }

}  // namespace ui
