// The login and sign-up panels of the main window.
#include "app/tavik.h"

namespace marovi {

void Tavik::buildAccountPanels() {}
void Tavik::loadSavedLogin() {}
void Tavik::loadPlatformList() {}
void Tavik::vip_login_Click() {}
void Tavik::vip_closelogin_Click() {}
void Tavik::vip_gotoreg_Click() {}
void Tavik::vip_reg_Click() {}
void Tavik::vip_reg_undo_Click() {}

} // namespace marovi
