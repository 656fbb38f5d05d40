// The update question of the login window: once per window, on a thread
// of its own, never in the way of the login.
#include <mutex>

#include "storage/hooks.h"
#include "ui/login/login_win.h"
#include "ui/toolkit/shell.h"
#include "web/http_get.h"
#include "web/service_client.h"

namespace {
std::mutex updateAddressLock;
std::u16string updateAddress;  // the last "update_addr" read, without spaces
}  // namespace

void UpdateNoticeThread(LoginWin* window) {
  const qv::api::MessagesReply reply = qv::api::Messages();
  if (!reply.reached) qv::ShowMessage(nullptr, qv::kNetworkFailedText);
  {
    std::lock_guard<std::mutex> hold(updateAddressLock);
    updateAddress = reply.updateAddress;
  }
  if (reply.updateAddress.empty()) return;
  if (tk::MessageBox(nullptr, u"有最新版本，是否升级!", u"提示", tk::MB_YESNO) == tk::IDYES) {
    window->updateWanted = true;
  }
}
