// The service's operations as the phone asks them: one typed call each,
// with a typed result the windows switch on. The URLs, signatures and the
// reading of the replies are the phone's one wire form: a window never
// builds a service URL or reads a reply itself.
//
// Every call blocks for its request: run it on a request thread
// (web/request_pool.h; the windows go through ui/shared/service_call.h).
// None shows a message; a service that cannot be reached gives the code
// kNetworkFailed, which the window tells once.
#pragma once

#include <string>
#include <string_view>

#include "web/url.h"

namespace qv::api {

// The logged-in subscriber the requests are made for.
struct Account {
  std::u16string phone;
  std::u16string uid;
  std::u16string password;  // plain
  std::u16string sign;      // RequestSign(uid)
};

// ---- Login and registration (/reg) ----
enum class LoginCode { kLoggedIn, kBadNumber, kWrongPassword, kFailed, kUnknown, kEmptyReply, kNetworkFailed };
struct LoginReply {
  LoginCode code = LoginCode::kNetworkFailed;
  std::u16string uid;
  std::u16string text;  // the reply as it came
};
// `sign`: the number signed as the login signs it (SignAnsiText).
LoginReply LogIn(std::u16string_view phone, std::u16string_view scrambledPassword, std::u16string_view sign);

enum class RegisterCode {
  kRegistered, kFailed, kWrongPassword, kBadNumber, kBadSign, kServerError, kUnknown, kNetworkFailed
};
RegisterCode Register(std::u16string_view phone, std::u16string_view scrambledPassword);

// ---- Callback of a trial subscriber (/call) ----
enum class CallbackCode {
  kSubmitted, kWrongPassword, kBadNumber, kNoAccount, kExpired, kLowBalance, kFrozen, kOther, kNetworkFailed
};
CallbackCode RequestCallback(const Account& account, std::u16string_view called);

// ---- Messages of the service (/msglist on the message server) ----
struct MessagesReply {
  bool reached = false;
  std::u16string updateAddress;  // where a newer client is, without spaces; empty: none
};
MessagesReply Messages();

// ---- Subscriber kind (/user_type) ----
enum class KindCode { kTrial, kRegular, kUnknown, kNetworkFailed };
KindCode SubscriberKind(std::u16string_view phone);

// ---- Balance (/search_balance) ----
enum class BalanceCode { kOk, kRefused, kNetworkFailed };
struct BalanceReply {
  BalanceCode code = BalanceCode::kNetworkFailed;
  // The reply as it came (the balance panel reads its fields).
  std::u16string text;
};
BalanceReply Balance(const Account& account);

// ---- Contacts (/pcphone/...) ----
enum class ContactsCode { kListed, kRefused, kNetworkFailed };
struct ContactsReply {
  ContactsCode code = ContactsCode::kNetworkFailed;
  // kListed: the records "name:phone:third:id" joined by commas; may be
  // empty: an empty address book is a book like any other.
  std::u16string records;
};
ContactsReply Contacts(const Account& account);

enum class DeleteContactCode { kDeleted, kRefused, kUnknown, kNetworkFailed };
DeleteContactCode DeleteContact(const Account& account, std::u16string_view id);

enum class SaveContactCode { kSaved, kRefused, kEmptyReply, kNetworkFailed };
struct SaveContactReply {
  SaveContactCode code = SaveContactCode::kNetworkFailed;
  std::u16string refusal;  // kRefused: the server's own words
};
struct ContactEntry {
  std::u16string name;
  std::u16string phone;
  std::u16string id;  // empty: a new contact
};
// Adds `entry` (no id) or changes the contact `entry.id`.
SaveContactReply SaveContact(const Account& account, const ContactEntry& entry);

// ---- Change of the bound number (/change_phone) ----
enum class ChangeMobileCode {
  kBound, kWrongPassword, kBadNumber, kNumberTaken, kLowBalance, kBadSign, kServerError, kUnknown, kNetworkFailed
};
ChangeMobileCode ChangeMobile(const Account& account, std::u16string_view newPhone);

// ---- Change of password (/change_pwd) ----
enum class ChangePasswordCode {
  kChanged, kWrongOldPassword, kBadParameters, kRefused, kBadSign, kServerError, kUnknown, kNetworkFailed
};
// Both passwords plain.
ChangePasswordCode ChangePassword(const Account& account, std::u16string_view oldPassword,
                                  std::u16string_view newPassword);

// ---- Card recharge (/recharge/service/pay.php) ----
enum class RechargeCode {
  kSubmitted, kBadAccount, kRefused, kBadAmount, kBadCardNumber, kBadCardPassword, kWrongCard, kUnknown,
  kNetworkFailed
};
struct CardRecharge {
  std::u16string cardCode;   // "29", "36", "98"
  std::u16string goodsType;  // "2" account, "1" package
  std::u16string amount;
  std::u16string cardNumber;
  std::u16string cardPassword;
};
RechargeCode Recharge(const Account& account, const CardRecharge& card);

// ---- Number lookup (the lookup service, GBK) ----
struct LocationReply {
  bool reached = false;
  std::u16string location;  // empty when the reply names none
};
LocationReply LookUpLocation(std::u16string_view number);

// The location text of a lookup reply: between "<location>" and
// "</location>" (empty without the closing tag).
std::u16string LocationOfReply(std::u16string_view reply);

}  // namespace qv::api
