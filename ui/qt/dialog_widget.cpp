/*
 * Implements the Qt side of a dialog as a QDialog that reads the owner dialog's template and turns
 * each row into a widget, parented to the dialog and sized from dialog units scaled by the font's
 * base units. RunModal and CreateModeless both run BuildControls first and then HandleInitDialog,
 * so the controls exist before the owner touches them. The owner addresses controls only by number
 * through items_, and unknown numbers read as empty, zero, false or -1 and are otherwise ignored.
 * Keys, close requests, context menus, accept, reject, control signals and system-menu picks are
 * all turned into the owner's Handle* calls, each made only while owner_ is non-null.
 */
#include "ui/qt/dialog_widget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include "ui/qt/message_box_qt.h"

namespace ui::qt {

namespace {
// Rounded a * b / c for the non-negative values of dialog geometry.
int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }

// PushLikeCheckBox is also a QPushButton but is not one of these kinds, so keyPressEvent can tell
// it apart through the uiKind property and Enter never clicks it.
bool IsPushButtonKind(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

// An automatic radio button: a click checks it and never unchecks it. Qt's
// own lets a click uncheck a radio button that is alone among its siblings.
class AutoRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  // Qt calls this on a click to advance the state; leaving an already checked button alone is what
  // stops the click from unchecking it.
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }
};

// A top-level dialog gets no parent widget; a child dialog's window is parented to its parent
// dialog's own DialogWidget.
QWidget* ParentWidget(Dialog* parent) { return parent ? Widget(*parent) : nullptr; }
}  // namespace

// Only the window itself is set up here; no control exists until BuildControls runs.
DialogWidget::DialogWidget(Dialog& owner, QWidget* parent)
    : QDialog(parent), owner_(&owner), tmpl_(owner.Template()) {
  // CustomizeWindowHint turns off Qt's default decorations, so only the listed hints apply and the
  // minimise button appears only when the template asks for it.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl_.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(ToQString(tmpl_.caption));

  QFont font(ToQString(tmpl_.fontFamily), tmpl_.fontPointSize);
  setFont(font);
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The width is the average letter width, rounded: 312 pixels over 52 letters gives 312 / 26 =
  // 12, then (12 + 1) / 2 = 6; the height is the font's line height.
  baseUnits_ = QSize((letters / 26 + 1) / 2, fm.height());
}

DialogWidget::~DialogWidget() = default;

// One horizontal dialog unit is a quarter of the base width and one vertical unit an eighth of the
// base height: with base units 6 x 16, x = 10 maps to (60 + 2) / 4 = 15 pixels and y = 10 maps to
// (160 + 4) / 8 = 20.
QRect DialogWidget::MapDialogRect(const QRect& du) const {
  const int bx = baseUnits_.width();
  const int by = baseUnits_.height();
  return QRect(MulDiv(du.x(), bx, 4), MulDiv(du.y(), by, 8), MulDiv(du.width(), bx, 4),
               MulDiv(du.height(), by, 8));
}

// Null for any number not stored by BuildControls, including kNoId.
QWidget* DialogWidget::GetDlgItem(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

QWidget* DialogWidget::BuildControl(const ControlTemplate& c) {
  const QString text = ToQString(c.text);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::GroupBox: w = new QGroupBox(text, this); break;
    case ControlKind::ComboBox: {
      auto* combo = new ComboBox(this);
      for (const std::string& item : c.items) combo->addItem(ToQString(item));
      w = combo;
      break;
    }
    case ControlKind::CheckBox: w = new QCheckBox(text, this); break;
    case ControlKind::PushLikeCheckBox: {
      auto* button = new PushLikeCheckBox(this);
      button->setText(text);
      // With auto-default off, Qt does not make a focused button the default; Enter is routed by
      // keyPressEvent instead.
      button->setAutoDefault(false);
      w = button;
      break;
    }
    case ControlKind::RadioButton: w = new AutoRadioButton(text, this); break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(text, this);
      button->setAutoDefault(false);
      button->setDefault(c.kind == ControlKind::DefPushButton);
      w = button;
      break;
    }
    case ControlKind::Static: {
      auto* label = new QLabel(this);
      // Plain text, so '&' and markup in the template text are shown as typed.
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      w = label;
      break;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(this);
      const QRect px = MapDialogRect(QRect(c.x, c.y, c.w, c.h));
      // The icon's 32 x 32 image, scaled down if the control is smaller.
      label->setPixmap(
          QIcon(ToQIcon(LoadIconResource(c.icon, 32)).pixmap(32, 32)).pixmap(px.size()));
      w = label;
      break;
    }
    case ControlKind::Edit: {
      // The frame is drawn only with kBorder.
      auto* edit = new Edit((c.style & kDigits) != 0, this);
      edit->setReadOnly((c.style & kReadOnly) != 0);
      edit->setFrame((c.style & kBorder) != 0);
      w = edit;
      break;
    }
  }
  // The template's name becomes the widget's objectName.
  w->setObjectName(QString::fromLatin1(c.name));

  QRect px = MapDialogRect(QRect(c.x, c.y, c.w, c.h));
  if (c.kind == ControlKind::ComboBox) {
    // The template gives the height of the dropped-down list; the closed
    // list is as tall as its contents need.
    px.setHeight(std::min(px.height(), w->sizeHint().height()));
  }
  w->setGeometry(px);

  // Group boxes, static text and icons never take focus; other controls are reached with Tab only
  // when kTabStop is set, and otherwise only by clicking.
  const bool focusable = c.kind != ControlKind::GroupBox && c.kind != ControlKind::Static &&
                         c.kind != ControlKind::Icon;
  if (!focusable) {
    w->setFocusPolicy(Qt::NoFocus);
  } else {
    w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // Read back by keyPressEvent, since push buttons and push-like check boxes share the QPushButton
  // class.
  w->setProperty("uiKind", static_cast<int>(c.kind));
  return w;
}

// Controls without a number send nothing. The owner_ check runs when each signal arrives, not when
// it is connected. activated fires only on the user's own choice, so ListSelect raises no
// SelChange.
void DialogWidget::ConnectNotifications(const ControlTemplate& c, QWidget* w) {
  if (c.id == kNoId) return;
  const int id = c.id;
  auto notify = [this, id](Notification code) {
    if (owner_) owner_->HandleNotification(code, id);
  };
  if (auto* combo = qobject_cast<ComboBox*>(w)) {
    connect(combo, &ComboBox::dropDown, this, [notify] { notify(Notification::DropDown); });
    connect(combo, &ComboBox::closeUp, this, [notify] { notify(Notification::CloseUp); });
    connect(combo, &QComboBox::activated, this, [notify] { notify(Notification::SelChange); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    connect(button, &QAbstractButton::clicked, this, [notify] { notify(Notification::Clicked); });
  }
}

// Runs once per window, before HandleInitDialog, so every later control call can find its widget.
void DialogWidget::BuildControls() {
  built_ = true;
  setFixedSize(MapDialogRect(QRect(0, 0, tmpl_.w, tmpl_.h)).size());
  QWidget* previous = nullptr;
  for (const ControlTemplate& c : tmpl_.controls) {
    QWidget* w = BuildControl(c);
    // If two rows share a number, the later one replaces the earlier in items_.
    if (c.id != kNoId) items_[c.id] = w;
    ConnectNotifications(c, w);
    // Only StrongFocus controls are chained, in template order; click-only controls stay out of
    // the Tab order.
    if (w->focusPolicy() & Qt::TabFocus) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }

  // Each action carries its command as data, and a pick is handed to the owner's HandleSysCommand;
  // actions without data are skipped.
  systemMenu_ = new QMenu(this);
  if (tmpl_.minimizeBox) systemMenu_->addAction(tr("Mi&nimize"))->setData(kScMinimize);
  systemMenu_->addAction(tr("&Close"))->setData(kScClose);
  connect(systemMenu_, &QMenu::triggered, this, [this](QAction* action) {
    if (action->data().isValid() && owner_) owner_->HandleSysCommand(action->data().toUInt());
  });
}

// If the owner calls End during HandleInitDialog, the window is never shown.
void DialogWidget::CreateModeless() {
  BuildControls();
  if (owner_) owner_->HandleInitDialog();
  if (!ended_) show();
}

// exec blocks until End; Destroy then always runs, and the value returned is the one End recorded.
int DialogWidget::RunModal() {
  BuildControls();
  if (owner_) owner_->HandleInitDialog();
  if (!ended_) exec();
  Destroy();
  return result_;
}

// The owner hears of the destruction before the window is hidden.
void DialogWidget::Destroy() {
  if (owner_) owner_->HandleDestroy();
  // The controls stay for inspection; the window goes out of sight.
  hide();
}

// The result is recorded before done, so RunModal returns it even if End came before exec started.
void DialogWidget::End(int result) {
  result_ = result;
  ended_ = true;
  QDialog::done(result);
}

// ---- controls ---------------------------------------------------------------

std::string DialogWidget::Text(int id) const {
  // Checked in this order, so an unknown number or an icon control gives an empty string; a combo
  // box gives its current item's text.
  QWidget* w = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return ToUtf8(edit->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return ToUtf8(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return ToUtf8(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(w)) return ToUtf8(group->title());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return ToUtf8(combo->currentText());
  return {};
}

// A combo box's text is not changed here, and an unknown number does nothing.
void DialogWidget::SetText(int id, std::string_view text) {
  QWidget* w = GetDlgItem(id);
  const QString t = ToQString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(t);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(t);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(t);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(t);
  }
}

bool DialogWidget::Checked(int id) const {
  auto* button = Item<QAbstractButton>(id);
  return button && button->isChecked();
}

void DialogWidget::SetChecked(int id, bool checked) {
  auto* button = Item<QAbstractButton>(id);
  if (!button) return;
  // Exclusivity would refuse to uncheck the last checked radio button.
  const bool exclusive = button->autoExclusive();
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

bool DialogWidget::Enabled(int id) const {
  QWidget* w = GetDlgItem(id);
  return w && w->isEnabled();
}

void DialogWidget::Enable(int id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

// isHidden reflects only the control's own setting, so a shown control reads visible even while
// the dialog is hidden.
bool DialogWidget::Visible(int id) const {
  QWidget* w = GetDlgItem(id);
  return w && !w->isHidden();
}

void DialogWidget::Show(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

// An edit field also gets all its text selected, as when it is reached with Tab.
void DialogWidget::Focus(int id) {
  QWidget* w = GetDlgItem(id);
  if (!w) return;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

// When Combo finds no combo box under the number, these read 0, an empty string, -1 or false, and
// the setters do nothing.
int DialogWidget::ListCount(int id) const {
  ComboBox* combo = Combo(id);
  return combo ? combo->count() : 0;
}

std::string DialogWidget::ListText(int id, int index) const {
  ComboBox* combo = Combo(id);
  return combo ? ToUtf8(combo->itemText(index)) : std::string();
}

void DialogWidget::ListClear(int id) {
  if (ComboBox* combo = Combo(id)) combo->clear();
}

void DialogWidget::ListAdd(int id, std::string_view text) {
  if (ComboBox* combo = Combo(id)) combo->addItem(ToQString(text));
}

int DialogWidget::ListSelection(int id) const {
  ComboBox* combo = Combo(id);
  return combo ? combo->currentIndex() : -1;
}

// Setting the index from code raises no activated signal, so the owner gets no SelChange.
void DialogWidget::ListSelect(int id, int index) {
  if (ComboBox* combo = Combo(id)) combo->setCurrentIndex(index);
}

bool DialogWidget::ListDroppedDown(int id) const {
  ComboBox* combo = Combo(id);
  return combo && combo->IsDroppedDown();
}

// A null source removes the tooltips; otherwise each request converts the owner's UTF-8 text to a
// QString.
void DialogWidget::ListSetToolTipSource(int id, ui::ComboBox::ToolTipSource source) {
  ComboBox* combo = Combo(id);
  if (!combo) return;
  if (!source) {
    combo->SetToolTipSource({});
    return;
  }
  combo->SetToolTipSource(
      [source = std::move(source)](int index) { return ToQString(source(index)); });
}

// ---- the window ---------------------------------------------------------------

void DialogWidget::ShowMessage(std::string_view text, MessageIcon icon) {
  ShowMessageBox(this, icon, ToQString(text));
}

// Command 0 adds a separator; before BuildControls there is no menu and the call is ignored.
void DialogWidget::AppendSystemMenu(uint32_t command, std::string_view text) {
  if (!systemMenu_) return;
  if (command == 0) {
    systemMenu_->addSeparator();
  } else {
    systemMenu_->addAction(ToQString(text))->setData(command);
  }
}

// Both icons are remembered, so setting one keeps the other; the window icon is rebuilt with the
// big one at its loaded size and the small one at 16 pixels.
void DialogWidget::SetIcon(const Icon& icon, bool big) {
  if (big) {
    bigIcon_ = ToQIcon(icon);
    bigIconSize_ = icon.Size();
  } else {
    smallIcon_ = ToQIcon(icon);
  }
  QIcon icons;
  if (!bigIcon_.isNull()) icons.addPixmap(bigIcon_.pixmap(bigIconSize_, bigIconSize_));
  if (!smallIcon_.isNull()) icons.addPixmap(smallIcon_.pixmap(16, 16));
  setWindowIcon(icons);
}

// The low four bits are masked off before matching, and commands other than these two are ignored.
void DialogWidget::DefaultSysCommand(uint32_t id) {
  switch (id & 0xFFF0) {
    case kScMinimize: showMinimized(); break;
    case kScClose: close(); break;
    default: break;
  }
}

void DialogWidget::ShowSystemMenu(const QPoint& globalPos) {
  if (systemMenu_) systemMenu_->popup(globalPos);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad modifier is ignored, so the keypad's Enter counts as plain.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // F1 is consumed only when the owner's HandleHelp accepts it; otherwise it goes on to Qt.
  if (key == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && owner_ && owner_->HandleHelp()) {
    event->accept();
    return;
  }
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
    } else if (owner_) {
      owner_->HandleOK();
    }
    event->accept();
    return;
  }
  // Escape goes to the owner's cancel handling rather than straight to QDialog.
  if (plain && key == Qt::Key_Escape) {
    if (owner_) owner_->HandleCancel();
    event->accept();
    return;
  }
  // Shift+F10 or the Menu key opens the system menu at the dialog's top-left corner.
  if ((key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) ||
      (plain && key == Qt::Key_Menu)) {
    ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The close is always refused so that only the owner ends the dialog; a hidden window does not
// report a cancel.
void DialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (isVisible() && owner_) owner_->HandleCancel();
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  ShowSystemMenu(event->globalPos());
  event->accept();
}

// With the icon 32 pixels and the window 100 wide, x = (100 - 32 + 1) / 2 = 34.
void DialogWidget::paintEvent(QPaintEvent* event) {
  if (!isMinimized() || bigIcon_.isNull()) {
    QDialog::paintEvent(event);
    return;
  }
  // Minimised: the big icon centred in the client area.
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const int x = (width() - bigIconSize_ + 1) / 2;
  const int y = (height() - bigIconSize_ + 1) / 2;
  painter.drawPixmap(x, y, bigIcon_.pixmap(bigIconSize_, bigIconSize_));
}

// Overridden so QDialog's own accept and reject paths go to the owner, which decides whether to
// call End.
void DialogWidget::reject() {
  if (owner_) owner_->HandleCancel();
}

void DialogWidget::accept() {
  if (owner_) owner_->HandleOK();
}

// ---- access -------------------------------------------------------------------

DialogWidget* Widget(const Dialog& dlg) { return static_cast<DialogWidget*>(&dlg.Window()); }

// Null for any window that is not a DialogWidget.
Dialog* DialogOf(const QWidget* window) {
  auto* widget = qobject_cast<const DialogWidget*>(window);
  return widget ? widget->Owner() : nullptr;
}

}  // namespace ui::qt

namespace ui {

// Qt's DialogWindow, parented to the parent dialog's widget when there is one.
std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& owner, Dialog* parent) {
  return std::make_unique<qt::DialogWidget>(owner, qt::ParentWidget(parent));
}

}  // namespace ui
