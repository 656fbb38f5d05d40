// QVUI: the gear, the avatar and the tray menu's "设置菜单" open the
// account centre (one at a time). It is a window owned by the main window,
// so it closes with it.
#include "ui/main/qvui.h"

QVUI::AccountCentreOpener QVUI::accountCentreOpener = nullptr;

void QVUI::OpenAccountCentre(std::u16string_view argument) {
  if (accountCentreOpener != nullptr) accountCentreOpener(this, argument);
}
