// QVUI: the gear, the avatar and the tray menu's "设置菜单" open the
// account centre (one at a time); it closes with the main window.
#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"

void QVUI::OpenAccountCentre(std::u16string_view argument) { MainMeun::Open(this, argument); }

void QVUI::CloseAccountCentre() {
  if (MainMeun* centre = MainMeun::OpenFor(this)) centre->CloseAccountCentre();
}
