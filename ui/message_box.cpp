/*
 * Both boxes pass the text to the owning dialog's ShowMessage and differ only in the icon.
 */
#include "ui/message_box.h"

#include "ui/dialog.h"

namespace ui {

void WarningBox(Dialog& owner, std::string_view text) {
  owner.ShowMessage(text, MessageIcon::Warning);
}

void InfoBox(Dialog& owner, std::string_view text) {
  owner.ShowMessage(text, MessageIcon::Information);
}

}  // namespace ui
