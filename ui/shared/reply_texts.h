// What the user is told for each result of a service operation: the one
// table of the phone's reply texts. A window switches on the typed code
// for what it does and takes the words from here.
#pragma once

#include <string_view>

#include "web/http_get.h"
#include "web/service_client.h"

namespace qv {

// Any operation whose service could not be reached.
inline constexpr std::u16string_view kUnreachableText = kNetworkFailedText;

// An empty text: the code is told by nothing (a login that succeeded).
inline constexpr std::u16string_view ReplyText(api::LoginCode code) {
  using C = api::LoginCode;
  switch (code) {
    case C::kLoggedIn: return {};
    case C::kBadNumber: return u"手机号码错误";
    case C::kWrongPassword: return u"密码错误";
    case C::kFailed: return u"登录失败";
    case C::kUnknown: return u"未知错误";
    case C::kEmptyReply: return u"登录失败";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"未知错误";
}

inline constexpr std::u16string_view ReplyText(api::RegisterCode code) {
  using C = api::RegisterCode;
  switch (code) {
    case C::kRegistered: return u"注册成功";
    case C::kFailed: return u"注册失败";
    case C::kWrongPassword: return u"密码错误";
    case C::kBadNumber: return u"手机号码错误";
    case C::kBadSign: return u"签名错误";
    case C::kServerError: return u"后台程序错误";
    case C::kUnknown: return u"未知错误";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"未知错误";
}

// Codes the service gives no words for are told by nothing.
inline constexpr std::u16string_view ReplyText(api::CallbackCode code) {
  using C = api::CallbackCode;
  switch (code) {
    case C::kSubmitted: return u"提交成功！";
    case C::kWrongPassword: return u"密码错误";
    case C::kBadNumber: return u"号码错误，请注意本地外地固定电话号码须加区号！";
    case C::kNoAccount: return u"账户不存在";
    case C::kExpired: return u"号码已过期";
    case C::kLowBalance: return u"您的余额不足，请充值！";
    case C::kFrozen: return u"帐户已被冻结，请联系客服人员!";
    case C::kNetworkFailed: return kUnreachableText;
    case C::kOther: break;
  }
  return {};
}

inline constexpr std::u16string_view ReplyText(api::ChangeMobileCode code) {
  using C = api::ChangeMobileCode;
  switch (code) {
    case C::kBound: return u"绑定成功";
    case C::kWrongPassword: return u"密码错误";
    case C::kBadNumber: return u"新手机号错误";
    case C::kNumberTaken: return u"新手机号已被注册绑定";
    case C::kLowBalance: return u"账户余额不足，不允许改绑";
    case C::kBadSign: return u"Sign错误";
    case C::kServerError: return u"后台程序错误";
    case C::kUnknown: return u"未知错误，请联系客服";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"未知错误，请联系客服";
}

inline constexpr std::u16string_view ReplyText(api::ChangePasswordCode code) {
  using C = api::ChangePasswordCode;
  switch (code) {
    case C::kChanged: return u"密码修改成功";
    case C::kWrongOldPassword: return u"旧密码错误";
    case C::kBadParameters: return u"参数错误";
    case C::kRefused: return u"密码修改失败";
    case C::kBadSign: return u"Sign错误";
    case C::kServerError: return u"后台程序错误";
    case C::kUnknown: return u"未知错误";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"未知错误";
}

inline constexpr std::u16string_view ReplyText(api::RechargeCode code) {
  using C = api::RechargeCode;
  switch (code) {
    case C::kSubmitted: return u"提交成功正在处理中，请在2分钟以后查询余额！如果查询未到帐，请联系客服";
    case C::kBadAccount: return u"充值帐号错误！";
    case C::kRefused: return u"提交失败！";
    case C::kBadAmount: return u"充值金额错误！";
    case C::kBadCardNumber: return u"充值卡号格式错误！";
    case C::kBadCardPassword: return u"充值密码格式错误！";
    case C::kWrongCard: return u"充值卡号或者密码错误！";
    case C::kUnknown: return u"提交失败，请核实后再提交！";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"提交失败，请核实后再提交！";
}

inline constexpr std::u16string_view ReplyText(api::DeleteContactCode code) {
  using C = api::DeleteContactCode;
  switch (code) {
    case C::kDeleted: return u"删除成功";
    case C::kRefused: return u"删除失败";
    case C::kUnknown: return u"未知错误";
    case C::kNetworkFailed: return kUnreachableText;
  }
  return u"未知错误";
}

// A refusal of the contact editor's save is told in the server's words.
inline constexpr std::u16string_view ReplyText(api::SaveContactCode code) {
  using C = api::SaveContactCode;
  switch (code) {
    case C::kSaved: return u"操作成功";
    case C::kNetworkFailed: return kUnreachableText;
    case C::kRefused:
    case C::kEmptyReply: break;
  }
  return {};
}

inline constexpr std::u16string_view ReplyText(api::ContactsCode code) {
  using C = api::ContactsCode;
  switch (code) {
    case C::kRefused: return u"获取通讯录失败";
    case C::kNetworkFailed: return kUnreachableText;
    case C::kListed: break;
  }
  return {};
}

}  // namespace qv
