// QVUI::UpdateBalance: the balance query and the balance and package panel
// of the header ("RemainderMoney", "packageLayout").
#include <algorithm>
#include <utility>

#include "storage/reply_field.h"
#include "ui/main/qvui.h"
#include "ui/main/worker_task.h"
#include "ui/shared/reply_texts.h"
#include "ui/toolkit/platform.h"

namespace {

// Descriptions of the monthly packages by product code.
constexpr std::pair<std::u16string_view, std::u16string_view> kPackages[] = {
    {u"product:1", u"30元包月 【250分钟】"},
    {u"product:18", u"50元包月 【590分钟】"},
    {u"product:12", u"100元包月 【1430分钟】"},
    {u"product:13", u"300元包月 【4616分钟】"},
};

}  // namespace

// The box is owned by the main window and does not block, and its callback ignores the button
// pressed.
void QVUI::TellWithoutWaiting(std::u16string_view text) {
  tk::MessageBoxParams params;
  params.owner = mainHwnd;
  params.caption = u"提示";
  params.text = text;
  tk::CurrentPlatform().MessageBoxAsync(params, [](int) {});
}

void QVUI::ShowBalance(const qv::api::BalanceReply& reply) {
  // On a network failure the user is told, and the panel is not touched.
  if (reply.code == qv::api::BalanceCode::kNetworkFailed) {
    TellWithoutWaiting(qv::kUnreachableText);
    return;
  }
  // An empty answer tells nothing: the panel keeps what it shows.
  if (!reply.text.empty()) UpdateBalance(reply.text);
}

void QVUI::UpdateBalance(std::u16string_view reply) {
  // An empty reply is a request, not an answer: a worker task is started to fetch the balance, and
  // nothing is parsed.
  if (reply.empty()) {
    StartWorkerTask(WorkerCommand::kUpdateBalance);
    return;
  }
  tk::CControlUI* money = m_PaintManager.FindControl(u"RemainderMoney");
  tk::CControlUI* package = m_PaintManager.FindControl(u"packageLayout");
  // These two are cleared before the result check, so a failed answer leaves them empty rather
  // than stale; balance is kept.
  expiryTime.clear();
  validity.clear();
  std::u16string text(reply);
  // Every space is removed before the fields are read, so no field value carries one.
  std::erase(text, u' ');
  // Any result other than "0" shows "查询失败" and leaves the balance and the package texts as they
  // were.
  if (qv::ReplyField(text, u"result") != u"0") {
    if (money != nullptr) money->SetText(u"查询失败");
    return;
  }
  balance = qv::ReplyField(text, u"balance");
  const std::u16string code = qv::ReplyField(text, u"package");
  validity = qv::ReplyField(text, u"validate");
  expiryTime = qv::ReplyField(text, u"exp_time");
  // With no package code, the panel shows "无包月套餐" and monthLeftTime keeps its earlier value.
  if (!code.empty()) {
    monthLeftTime = qv::ReplyField(text, u"month_left_time");
    // All four rows are scanned; an unknown code leaves packageDescription from an earlier reply.
    // For example, "product:18" gives the tooltip "50元包月 【590分钟】".
    for (const auto& [product, description] : kPackages) {
      if (code == product) packageDescription = description;
    }
    if (package != nullptr) {
      package->SetText(u"包月剩" + monthLeftTime + u"分钟");
      package->SetToolTip(packageDescription);
    }
  } else if (package != nullptr) {
    package->SetText(u"无包月套餐");
  }
  if (money != nullptr) money->SetText(balance);
}
