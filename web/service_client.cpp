/*
 * Wraps each phone service operation as one blocking fetch. It builds the URL from the service
 * base and the operation's parameters, fetches it with FetchUrl (which shows no message), and maps
 * the reply to a code for that operation. Each operation first turns an unreached server into its
 * kNetworkFailed or false result; only after that is the body read. Most operations extract the
 * reply's "result" field with ReplyField and translate it through Decode and a wire-code table,
 * where any code missing from the table becomes the operation's fallback. The contact operations
 * compare or keep the raw body instead.
 */
#include "web/service_client.h"

#include <utility>

#include "storage/reply_field.h"
#include "storage/text.h"
#include "ui/shared/constants.h"
#include "web/http_get.h"
#include "web/service_hosts.h"
#include "web/sign.h"

namespace qv::api {

namespace {

// A wire code and what it means for one operation.
template <typename Code>
struct CodeOf {
  // Compared exactly with the extracted text, so a wire value with any extra characters falls
  // through to the fallback.
  std::u16string_view wire;
  Code code;
};

// Searches the table in order, and the first row whose wire text matches wins. With
// kRegisterCodes, "-13" gives kServerError and "-99" gives the fallback passed in.
template <typename Code, size_t N>
Code Decode(const CodeOf<Code> (&table)[N], std::u16string_view wire, Code otherwise) {
  for (const auto& row : table) {
    if (row.wire == wire) return row.code;
  }
  return otherwise;
}

// The number signature of the account-changing requests.
std::u16string NumberSign(const Account& account) { return RequestSign(account.phone); }

// Codes missing here, such as "-1", decode as kUnknown in ChangeMobile.
constexpr CodeOf<ChangeMobileCode> kChangeMobileCodes[] = {
    {u"0", ChangeMobileCode::kBound},          {u"-2", ChangeMobileCode::kWrongPassword},
    {u"-3", ChangeMobileCode::kBadNumber},     {u"-4", ChangeMobileCode::kNumberTaken},
    {u"-5", ChangeMobileCode::kLowBalance},    {u"-6", ChangeMobileCode::kBadSign},
    {u"-10", ChangeMobileCode::kServerError},
};

constexpr CodeOf<ChangePasswordCode> kChangePasswordCodes[] = {
    {u"0", ChangePasswordCode::kChanged},        {u"-2", ChangePasswordCode::kWrongOldPassword},
    {u"-3", ChangePasswordCode::kBadParameters}, {u"-4", ChangePasswordCode::kRefused},
    {u"-6", ChangePasswordCode::kBadSign},       {u"-10", ChangePasswordCode::kServerError},
};

// Codes missing here, such as "-10", decode as kUnknown in Recharge.
constexpr CodeOf<RechargeCode> kRechargeCodes[] = {
    {u"0", RechargeCode::kSubmitted},      {u"-3", RechargeCode::kBadAccount},
    {u"-4", RechargeCode::kRefused},       {u"-5", RechargeCode::kBadAmount},
    {u"-6", RechargeCode::kBadCardNumber}, {u"-7", RechargeCode::kBadCardPassword},
    {u"-8", RechargeCode::kWrongCard},
};

// The rows are in no numeric order, which is harmless because every wire text is distinct.
constexpr CodeOf<LoginCode> kLoginCodes[] = {
    {u"0", LoginCode::kLoggedIn},
    {u"-3", LoginCode::kBadNumber},
    {u"-2", LoginCode::kWrongPassword},
    {u"-1", LoginCode::kFailed},
};

// "-10" and "-13" both mean kServerError.
constexpr CodeOf<RegisterCode> kRegisterCodes[] = {
    {u"0", RegisterCode::kRegistered},   {u"-1", RegisterCode::kFailed},        {u"-2", RegisterCode::kWrongPassword},
    {u"-3", RegisterCode::kBadNumber},   {u"-6", RegisterCode::kBadSign},       {u"-10", RegisterCode::kServerError},
    {u"-13", RegisterCode::kServerError},
};

// "-4" and "-7" both mean kNoAccount; any other code becomes kOther in RequestCallback.
constexpr CodeOf<CallbackCode> kCallbackCodes[] = {
    {u"0", CallbackCode::kSubmitted},  {u"-2", CallbackCode::kWrongPassword}, {u"-3", CallbackCode::kBadNumber},
    {u"-4", CallbackCode::kNoAccount}, {u"-7", CallbackCode::kNoAccount},     {u"-8", CallbackCode::kExpired},
    {u"-9", CallbackCode::kLowBalance}, {u"-10", CallbackCode::kFrozen},
};

// Every contact record has a colon (between name and number): a non-empty
// reply without one is the server's refusal ("-4", "-6", "-10"), which
// must not empty the book.
bool IsContactsRefusal(std::u16string_view reply) {
  // "-6" is a refusal and "a:1" is a list. An empty reply is not a refusal, so it is listed as an
  // empty book.
  return !reply.empty() && reply.find(u':') == std::u16string_view::npos;
}

}  // namespace

// The caller supplies the sign; the uid and the whole body are returned alongside the code.
LoginReply LogIn(std::u16string_view phone, std::u16string_view scrambledPassword, std::u16string_view sign) {
  FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Api), "/reg",
                                        {{"phone", phone},
                                         {"pwd", scrambledPassword},
                                         {"agent_id", u"-1"},
                                         {"sign", sign},
                                         {"pv", u"pc"},
                                         {"v", kClientVersion}}));
  if (!reply.reached) return {LoginCode::kNetworkFailed, {}, {}};
  // A reached server that sent nothing gives kEmptyReply. A body without a known result gives
  // kUnknown instead.
  if (reply.body.empty()) return {LoginCode::kEmptyReply, {}, {}};
  const LoginCode code = Decode(kLoginCodes, ReplyField(reply.body, u"result"), LoginCode::kUnknown);
  std::u16string uid = ReplyField(reply.body, u"uid");
  return {code, std::move(uid), std::move(reply.body)};
}

// Uses the same endpoint as LogIn, but signs the number itself and sends an empty agent_id. A
// missing or unlisted result gives kUnknown.
RegisterCode Register(std::u16string_view phone, std::u16string_view scrambledPassword) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Api), "/reg",
                                              {{"phone", phone},
                                               {"pwd", scrambledPassword},
                                               {"agent_id", u""},
                                               {"sign", RequestSign(phone)},
                                               {"pv", u"pc"},
                                               {"v", kClientVersion}}));
  if (!reply.reached) return RegisterCode::kNetworkFailed;
  return Decode(kRegisterCodes, ReplyField(reply.body, u"result"), RegisterCode::kUnknown);
}

// The password is scrambled anew for each request, and the account's stored sign goes with it.
// Unlisted codes become kOther.
CallbackCode RequestCallback(const Account& account, std::u16string_view called) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Api), "/call",
                                              {{"uid", account.uid},
                                               {"pwd", ScramblePassword(account.password)},
                                               {"called", called},
                                               {"pv", u"pc"},
                                               {"v", kClientVersion},
                                               {"sign", account.sign}}));
  if (!reply.reached) return CallbackCode::kNetworkFailed;
  return Decode(kCallbackCodes, ReplyField(reply.body, u"result"), CallbackCode::kOther);
}

// A reached server always yields true, whatever the body holds.
MessagesReply Messages() {
  const FetchResult reply =
      FetchUrl(ServiceBase(Service::Message) + "/msglist?sc=52037725&pv=PC&v=" + ToUtf8(kClientVersion));
  if (!reply.reached) return {false, {}};
  std::u16string address = ReplyField(reply.body, u"update_addr");
  // Removes every space from the address, so "a b/c" becomes "ab/c".
  std::erase(address, u' ');
  return {true, std::move(address)};
}

// Only exactly "0" and "1" count; any other type text, including empty, gives kUnknown.
KindCode SubscriberKind(std::u16string_view phone) {
  const FetchResult reply = FetchUrl(
      BuildUrl(ServiceBase(Service::Api), "/user_type", {{"phone", phone}, {"sign", RequestSign(phone)}}));
  if (!reply.reached) return KindCode::kNetworkFailed;
  const std::u16string type = ReplyField(reply.body, u"type");
  if (type == u"0") return KindCode::kTrial;
  if (type == u"1") return KindCode::kRegular;
  return KindCode::kUnknown;
}

BalanceReply Balance(const Account& account) {
  // The plain password goes with this query (the login sends it scrambled).
  FetchResult reply =
      FetchUrl(BuildUrl(ServiceBase(Service::Api), "/search_balance",
                        {{"sign", account.sign}, {"uid", account.uid}, {"pwd", account.password}}));
  if (!reply.reached) return {BalanceCode::kNetworkFailed, {}};
  std::u16string text = std::move(reply.body);
  // The caller gets the body unchanged, and only the verdict is read from a copy without spaces.
  // Spaces in the reply therefore do not hide a "0" result.
  std::u16string compact = text;
  std::erase(compact, u' ');
  // Anything but a result of exactly "0", including a missing field, is kRefused.
  return {ReplyField(compact, u"result") == u"0" ? BalanceCode::kOk : BalanceCode::kRefused, std::move(text)};
}

ContactsReply Contacts(const Account& account) {
  FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Contacts), "/pcphone/getContacts.php",
                                        {{"uid", account.uid}, {"sign", account.sign}}));
  if (!reply.reached) return {ContactsCode::kNetworkFailed, {}};
  // A refusal keeps its body so the caller can tell which refusal it was. Any other body, empty
  // included, is the list.
  if (IsContactsRefusal(reply.body)) return {ContactsCode::kRefused, std::move(reply.body)};
  return {ContactsCode::kListed, std::move(reply.body)};
}

DeleteContactCode DeleteContact(const Account& account, std::u16string_view id) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Contacts), "/pcphone/deleteContacte.php",
                                              {{"uid", account.uid}, {"sign", account.sign}, {"id", id}}));
  if (!reply.reached) return DeleteContactCode::kNetworkFailed;
  // The comparisons are exact: "Y" means deleted and "F" means refused. Anything else, including
  // an empty body, is kUnknown.
  if (reply.body == u"Y") return DeleteContactCode::kDeleted;
  if (reply.body == u"F") return DeleteContactCode::kRefused;
  return DeleteContactCode::kUnknown;
}

SaveContactReply SaveContact(const Account& account, const ContactEntry& entry) {
  // The short number: the last four characters, or the whole number.
  const std::u16string_view phone = entry.phone;
  // For "13800001234" the short number is "1234"; for "123" it stays "123".
  const std::u16string_view cornet = phone.size() > 4 ? phone.substr(phone.size() - 4) : phone;
  const std::string base = ServiceBase(Service::Contacts);
  // No id means a new contact (action add); an id means editing that contact (action edit, with
  // the id sent). Both requests go to the same endpoint.
  const std::string url = entry.id.empty()
                              ? BuildUrl(base, "/pcphone/addContacte.php",
                                         {{"uid", account.uid},
                                          {"sign", account.sign},
                                          {"phone", phone},
                                          {"cornet", cornet},
                                          {"action", u"add"},
                                          {"username", entry.name}})
                              : BuildUrl(base, "/pcphone/addContacte.php",
                                         {{"uid", account.uid},
                                          {"sign", account.sign},
                                          {"phone", phone},
                                          {"cornet", cornet},
                                          {"action", u"edit"},
                                          {"id", entry.id},
                                          {"username", entry.name}});
  FetchResult reply = FetchUrl(url);
  if (!reply.reached) return {SaveContactCode::kNetworkFailed, {}};
  // Only the exact success text counts as saved, and this check comes before the empty test. Any
  // other non-empty body is returned as the server's refusal text.
  if (reply.body == u"操作成功") return {SaveContactCode::kSaved, {}};
  if (reply.body.empty()) return {SaveContactCode::kEmptyReply, {}};
  return {SaveContactCode::kRefused, std::move(reply.body)};
}

// The sign is computed from the current number, not the new one, and the password is sent
// scrambled.
ChangeMobileCode ChangeMobile(const Account& account, std::u16string_view newPhone) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Api), "/change_phone",
                                              {{"old_phone", account.phone},
                                               {"new_phone", newPhone},
                                               {"pwd", ScramblePassword(account.password)},
                                               {"sign", NumberSign(account)}}));
  if (!reply.reached) return ChangeMobileCode::kNetworkFailed;
  return Decode(kChangeMobileCodes, ReplyField(reply.body, u"result"), ChangeMobileCode::kUnknown);
}

// Both passwords are scrambled the same way, and the request is signed with the account's number.
ChangePasswordCode ChangePassword(const Account& account, std::u16string_view oldPassword,
                                  std::u16string_view newPassword) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Api), "/change_pwd",
                                              {{"phone", account.phone},
                                               {"old_pwd", ScramblePassword(oldPassword)},
                                               {"new_pwd", ScramblePassword(newPassword)},
                                               {"sign", NumberSign(account)}}));
  if (!reply.reached) return ChangePasswordCode::kNetworkFailed;
  return Decode(kChangePasswordCodes, ReplyField(reply.body, u"result"), ChangePasswordCode::kUnknown);
}

// The card fields are sent as given; the result is read from the reply's "result" field like the
// other operations.
RechargeCode Recharge(const Account& account, const CardRecharge& card) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Pay), "/recharge/service/pay.php",
                                              {{"src", u"20"},
                                               {"uid", account.uid},
                                               {"paytype", card.cardCode},
                                               {"goodstype", card.goodsType},
                                               {"money", card.amount},
                                               {"cardno", card.cardNumber},
                                               {"cardpwd", card.cardPassword},
                                               {"sign", account.sign},
                                               {"pv", u"pc"},
                                               {"v", kClientVersion}}));
  if (!reply.reached) return RechargeCode::kNetworkFailed;
  return Decode(kRechargeCodes, ReplyField(reply.body, u"result"), RechargeCode::kUnknown);
}

// The reply is decoded as GBK. A reached reply yields true even when no location is found in it.
LocationReply LookUpLocation(std::u16string_view number) {
  const FetchResult reply = FetchUrl(BuildUrl(ServiceBase(Service::Lookup), "/smartresult-xml/search.s",
                                              {{"type", u"mobile"}, {"q", number}}),
                                     "GBK");
  if (!reply.reached) return {false, {}};
  return {true, LocationOfReply(reply.body)};
}

// Returns the text between the first "<location>" and the next "</location>", so
// "<r><location>X</location></r>" gives "X".
std::u16string LocationOfReply(std::u16string_view reply) {
  constexpr std::u16string_view kOpen = u"<location>";
  constexpr std::u16string_view kClose = u"</location>";
  std::u16string_view rest;
  if (auto at = reply.find(kOpen); at != std::u16string_view::npos) {
    rest = reply.substr(at + kOpen.size());
  } else {
    // Without an opening tag, the search for the closing tag starts after the first nine
    // characters; a reply of nine or fewer characters gives the empty text.
    rest = reply.size() > 9 ? reply.substr(9) : std::u16string_view{};
  }
  auto end = rest.find(kClose);
  // No closing tag after the start point gives the empty text.
  if (end == std::u16string_view::npos) return {};
  return std::u16string(rest.substr(0, end));
}

}  // namespace qv::api
