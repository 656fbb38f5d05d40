// MainMeun: the recharge form. Cards are paid through the payment server
// by the phone itself; online payment is left to the public web site in
// the default browser.
#include "storage/reply_field.h"
#include "storage/text.h"
#include "ui/account/main_meun.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/shell.h"
#include "ui/shared/constants.h"
#include "ui/shared/reply_texts.h"
#include "ui/shared/service_call.h"
#include "web/service_client.h"
#include "web/service_hosts.h"

namespace {

// A card code paired with the exact digit counts its number and password must have, and the
// message shown for each mismatch.
struct CardKind {
  std::u16string_view code;
  size_t numberLength, passwordLength;
  std::u16string_view numberMessage, passwordMessage;
};

// For example, code "29" requires a 17-digit number and an 18-digit password, and its message
// names those lengths.
constexpr CardKind kCards[] = {
    {u"29", 17, 18, u"移动卡的卡号长度为17位数，请重新输入!", u"移动卡的密码长度为18位数，请重新输入!"},
    {u"36", 15, 19, u"联通卡的卡号长度为15位数，请重新输入!", u"联通卡的密码长度为19位数，请重新输入!"},
    {u"98", 21, 6, u"Velto卡的卡号长度为21位数，请重新输入!", u"Velto卡的密码长度为6位数，请重新输入!"},
};
// Equals the user data of the quovaCard option; SubmitRecharge rejects that card for anything but
// an account recharge.
constexpr std::u16string_view kOwnCardCode = u"98";
constexpr std::u16string_view kAccountGoods = u"2";
constexpr std::u16string_view kMonthGoods = u"1";

// Maps a month option's name to the amount stored in monthAmount when that option is chosen.
constexpr std::pair<std::u16string_view, std::u16string_view> kMonthAmounts[] = {
    {u"monthNum30", u"30"}, {u"monthNum50", u"50"}, {u"monthNum100", u"100"}, {u"monthNum300", u"300"}};

bool IsCardOption(std::u16string_view name) {
  return name == u"mobileCard" || name == u"unicomCard" || name == u"quovaCard";
}

// The default owner is null, so most validation boxes are not owned by the centre.
void Say(std::u16string_view text, tk::HWND owner = nullptr) { tk::MessageBox(owner, text, u"提示", tk::MB_OK); }

void Enable(tk::CControlUI* control, bool on) {
  if (control != nullptr) control->SetEnabled(on);
}

}  // namespace

void MainMeun::OnRechargeOption(std::u16string_view name) {
  tk::CPaintManagerUI& pm = m_PaintManager;
  tk::CControlUI* amountArea = pm.FindControl(u"cartMoneyLayout");
  tk::CControlUI* monthArea = pm.FindControl(u"COforMonthLayout");
  // A card or payment choice switches the card boxes and the month option; a goods choice swaps
  // the amount area and the month area.
  if (name == u"mobileCard" || name == u"unicomCard") {
    Enable(monthRechargeOption, true);
    Enable(cardNumberEdit, true);
    Enable(cardPasswordEdit, true);
  } else if (name == u"quovaCard") {
    // The own card pays account recharges only: a package choice made
    // before turns into an account recharge, so the form stays complete.
    const bool wasMonth = monthRechargeOption != nullptr && monthRechargeOption->IsSelected();
    if (monthRechargeOption != nullptr) {
      monthRechargeOption->Selected(false);
      monthRechargeOption->SetEnabled(false);
    }
    if (wasMonth && accountRechargeOption != nullptr) accountRechargeOption->Selected(true);
    Say(u"温馨提示：Velto卡充值没有赠送金额!!!", GetHWND());
    Enable(cardNumberEdit, true);
    Enable(cardPasswordEdit, true);
  } else if (name == u"alipay" || name == u"tenpay" || name == u"ChinaUnionPay") {
    Enable(monthRechargeOption, true);
    Enable(cardNumberEdit, false);
    Enable(cardPasswordEdit, false);
  } else if (name == u"rechargeForMonth") {
    if (amountArea != nullptr) amountArea->SetVisible(false);
    if (monthArea != nullptr) monthArea->SetVisible(true);
  } else if (name == u"rechargeForAccount") {
    // The way back from a package to an account recharge.
    if (monthArea != nullptr) monthArea->SetVisible(false);
    if (amountArea != nullptr) amountArea->SetVisible(true);
  } else {
    // A name that is in no branch and not in the table leaves monthAmount unchanged.
    for (const auto& [option, amount] : kMonthAmounts) {
      if (name == option) monthAmount = amount;
    }
  }
}

void MainMeun::SubmitRecharge() {
  if (mainWindow == nullptr) return;
  const std::u16string cardNumber = ControlText(u"cardNum");
  const std::u16string cardPassword = ControlText(u"cardpwd");

  // The first selected option in the "carts" group decides: a card sets cardCode from its user
  // data and payType "car", and any other option sets payType to its name.
  if (tk::OptionGroup* carts = m_PaintManager.GetOptionGroup(u"carts")) {
    // cardCode, payType and goodsType are members, so values set by one submission are still there
    // at the next.
    for (tk::COptionUI* option : *carts) {
      if (!option->IsSelected()) continue;
      if (IsCardOption(option->GetName())) {
        cardCode = option->GetUserData();
        payType = u"car";
      } else {
        payType = option->GetName();
      }
      break;
    }
  }

  std::u16string amount;
  // The amount comes from the text box for an account recharge and from the chosen month option
  // for a package.
  if (accountRechargeOption != nullptr && accountRechargeOption->IsSelected()) {
    goodsType = kAccountGoods;
    amount = ControlText(u"rechargeNum");
  } else if (monthRechargeOption != nullptr && monthRechargeOption->IsSelected()) {
    goodsType = kMonthGoods;
    if (monthAmount.empty()) return Say(u"请选择充值金额");
    amount = monthAmount;
  } else {
    return Say(u"请选择充值方式");
  }
  if (amount.empty()) return Say(u"请输入充值金额!");
  // The amount must be all digits, so "50" passes and "5.0" is refused.
  if (!qv::IsAllDigits(amount)) return Say(u"您输入的充值金额有非法字符!");

  // Card checks run in order: type, goods, number digits and length, then password length and
  // digits. For example, code "36" needs a 15-digit number and a 19-digit password.
  if (payType == u"car") {
    if (cardCode.empty()) return Say(u"请选择充值卡类型");
    if (cardCode == kOwnCardCode && goodsType != kAccountGoods) return Say(u"Velto卡只能用于帐户充值！", GetHWND());
    const CardKind* card = nullptr;
    for (const CardKind& kind : kCards) {
      if (kind.code == cardCode) card = &kind;
    }
    if (card == nullptr) return Say(u"请选择充值卡类型");
    if (cardNumber.empty() || !qv::IsAllDigits(cardNumber)) return Say(u"请输入充值卡卡号");
    if (cardNumber.size() != card->numberLength) return Say(card->numberMessage);
    if (cardPassword.empty()) return Say(u"请输入充值卡密码");
    if (cardPassword.size() != card->passwordLength) return Say(card->passwordMessage);
    if (!qv::IsAllDigits(cardPassword)) return Say(u"充值卡密码含有非法字符!");
    QVUI& main = *mainWindow;
    // Without a uid, the function returns silently and the button stays enabled.
    if (main.uid.empty()) return;
    HoldButton(u"submitToRechargeNum", true);
    // The opener is captured so the reply can check whether it is still the current main window.
    QVUI* opener = mainWindow;
    // The request runs on a request thread with copies of the account and card data; the reply
    // callback runs only while the guard's token is live.
    qv::CallService(
        replyGuard_.Token(),
        [account = main.RequestAccount(),
         card = qv::api::CardRecharge{cardCode, goodsType, amount, cardNumber, cardPassword}] {
          return qv::api::Recharge(account, card);
        },
        [this, opener](qv::api::RechargeCode code) {
          HoldButton(u"submitToRechargeNum", false);
          Tell(qv::ReplyText(code));
          // The main window's balance panel shows the new balance at once.
          if (code == qv::api::RechargeCode::kSubmitted && theMainWindow.load() == opener) opener->UpdateBalance(u"");
        });
    return;
  }
  // Online payment is not sent from here: the site's account page opens in the default browser,
  // and if that fails the message shows the address instead.
  if (!payType.empty()) {
    const std::string page = qv::ServiceBase(qv::Service::Site) + "/index/acct";
    const std::u16string address(page.begin(), page.end());
    if (!tk::ShellOpen(address)) Say(u"找不到可用的网页浏览器，请用浏览器打开 " + address + u" 完成在线充值");
    return;
  }
  // Neither a card nor a payment method is selected.
  Say(u"请选择充值类型!");
}
