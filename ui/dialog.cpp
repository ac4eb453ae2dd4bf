#include "ui/dialog.h"

#include "ui/data_exchange.h"
#include "ui/dialog_window.h"

namespace ui {

Dialog::Dialog(const DialogTemplate& tmpl, Dialog* parent)
    : tmpl_(tmpl), parent_(parent), window_(CreateDialogWindow(*this, parent)) {}

Dialog::~Dialog() {
  // Derived destructors have run: nothing may reach them now, neither what
  // is bound to the window (a device event, say) nor a routed notification
  // nor the window.
  EndWindowBoundAndRoutes();
  window_->Detach();
}

int Dialog::DoModal() {
  if (created_) return -1;
  created_ = true;
  return window_->RunModal();
}

bool Dialog::Create() {
  if (created_) return false;
  created_ = true;
  window_->CreateModeless();
  return true;
}

void Dialog::DestroyWindow() {
  if (!created_ || destroyed_) return;
  window_->Destroy();
}

void Dialog::HandleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  OnDestroy();
  // A window is never made twice: what reaches the dialog ends with this one.
  EndWindowBoundAndRoutes();
}

void Dialog::BindToWindow(std::unique_ptr<WindowBound> bound) {
  windowBound_.reset();
  windowBound_ = std::move(bound);
}

void Dialog::EndWindowBoundAndRoutes() {
  // This may run inside a handler called by what is bound (a device event's)
  // or a routed handler (one that destroys the window). What is bound may be
  // dropped while it calls out, and HandleNotification calls routes through
  // copies, checking the table after each call, so neither is cut short
  // under a running handler.
  windowBound_.reset();
  routes_.clear();
}

void Dialog::EndDialog(int result) { window_->End(result); }

void Dialog::HandleNotification(Notification code, int id) {
  bool routed = false;
  // Routes are connected once, at initialisation; handlers never add any,
  // but one that takes the window down ends them all. So each is called
  // through a copy and the table is looked at afresh after every call.
  for (size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i].code == code && routes_[i].id == id) {
      routed = true;
      const std::function<void()> handler = routes_[i].handler;
      handler();
    }
  }
  // OK and Cancel buttons end the dialog the usual way unless routed elsewhere.
  if (!routed && code == Notification::Clicked) {
    if (id == kIdOk) OnOK();
    if (id == kIdCancel) OnCancel();
  }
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
  EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::OnSysCommand(uint32_t id) { window_->DefaultSysCommand(id); }

bool Dialog::HasDlgItem(int id) const { return window_->HasItem(id); }
std::string Dialog::GetItemText(int id) const { return window_->Text(id); }
void Dialog::SetItemText(int id, std::string_view text) { window_->SetText(id, text); }
bool Dialog::IsDlgButtonChecked(int id) const { return window_->Checked(id); }
void Dialog::CheckDlgButton(int id, bool checked) { window_->SetChecked(id, checked); }
bool Dialog::IsDlgItemEnabled(int id) const { return window_->Enabled(id); }
void Dialog::EnableDlgItem(int id, bool enable) { window_->Enable(id, enable); }
bool Dialog::IsDlgItemVisible(int id) const { return window_->Visible(id); }
void Dialog::ShowDlgItem(int id, bool show) { window_->Show(id, show); }
void Dialog::GotoDlgCtrl(int id) { window_->Focus(id); }

ComboBox* Dialog::GetComboBox(int id) {
  const ControlTemplate* c = tmpl_.Find(id);
  if (!c || c->kind != ControlKind::ComboBox || !window_->HasItem(id)) return nullptr;
  std::unique_ptr<ComboBox>& combo = combos_[id];
  if (!combo) combo = std::make_unique<ComboBox>(*this, id);
  return combo.get();
}

void Dialog::ShowMessage(std::string_view text, MessageIcon icon) {
  window_->ShowMessage(text, icon);
}

void Dialog::AppendSystemMenu(uint32_t command, std::string_view text) {
  window_->AppendSystemMenu(command, text);
}

void Dialog::SetIcon(const Icon& icon, bool big) { window_->SetIcon(icon, big); }

int ComboBox::GetCount() const { return dlg_.Window().ListCount(id_); }
int ComboBox::GetCurSel() const { return dlg_.Window().ListSelection(id_); }
void ComboBox::SetCurSel(int index) { dlg_.Window().ListSelect(id_, index); }
std::string ComboBox::GetLBText(int index) const { return dlg_.Window().ListText(id_, index); }
void ComboBox::ResetContent() { dlg_.Window().ListClear(id_); }
void ComboBox::AddString(std::string_view text) { dlg_.Window().ListAdd(id_, text); }
bool ComboBox::GetDroppedState() const { return dlg_.Window().ListDroppedDown(id_); }
void ComboBox::SetToolTipSource(ToolTipSource source) {
  dlg_.Window().ListSetToolTipSource(id_, std::move(source));
}

}  // namespace ui
