// The contacts web server (8901): the subscriber's address book and the
// offers page shown in the main window.
//
// The list is a text of records "name:phone:cornet:id" joined by commas, so
// names may hold neither ',' nor ':'; the editor shows any reply other than
// "操作成功" to the subscriber as it is, so refusals are written for people.
#include <string>

#include "context.h"
#include "database.h"
#include "html.h"
#include "protocol.h"
#include "storage/text.h"

namespace qv::service {
namespace {

// Counted in UTF-16 units after FromUtf8, not bytes: 32 Chinese characters (96 UTF-8 bytes) pass
// and 33 fail, while a character outside the BMP counts as two.
constexpr size_t kMaxNameChars = 32;
constexpr size_t kMaxPhoneDigits = 22;
// Checked only when adding; an edit never changes the count.
constexpr long long kMaxContacts = 500;

// "" when the uid and its signature name an account, else the reply text.
std::string CheckUid(Context& c, const Query& q, long long* uid) {
  // The checks run in order, so a malformed uid answers "-4" before the signature is looked at.
  if (!ParseUid(q.Get("uid"), uid)) return "-4";
  if (!SignatureMatches(q.Get("uid"), q.Get("sign"))) return "-6";
  Statement st(c.db, "SELECT status FROM accounts WHERE uid = ?1");
  st.Bind(1, *uid);
  // Step is false both for no row and for a failed query; ok() tells them apart, so a read error
  // answers "-10", not "-4".
  if (!st.Step()) return st.ok() ? "-4" : "-10";
  // A closed account answers the same as one that does not exist.
  return st.Text(0) == "closed" ? "-4" : "";
}

// Any CheckUid code goes back unchanged; a subscriber with no contacts gets an empty body.
Reply GetContacts(Context& c, const Query& q) {
  long long uid = 0;
  std::string error = CheckUid(c, q, &uid);
  if (!error.empty()) return TextReply(error);
  Statement st(c.db, "SELECT name, phone, cornet, id FROM contacts WHERE uid = ?1 ORDER BY id");
  st.Bind(1, uid);
  std::string body;
  while (st.Step()) {
    if (!body.empty()) body += ",";
    body += st.Text(0) + ":" + st.Text(1) + ":" + st.Text(2) + ":" + std::to_string(st.Int(3));
  }
  // The loop ends on both the last row and an error, so a read that fails part way answers "-10"
  // rather than a shortened list.
  if (!st.ok()) return TextReply("-10");
  return TextReply(body);
}

Reply DeleteContact(Context& c, const Query& q) {
  // Holds the writer lock for the whole request, like every writer.
  auto lock = c.db.Lock();
  long long uid = 0, id = 0;
  // Every failure, whether a bad uid, signature or id, gives the same "F".
  if (!CheckUid(c, q, &uid).empty() || !ParseUid(q.Get("id"), &id)) return TextReply("F");
  Statement st(c.db, "DELETE FROM contacts WHERE id = ?1 AND uid = ?2");
  st.Bind(1, id).Bind(2, uid);
  // The uid in the WHERE clause means an id of another subscriber's contact deletes nothing, so
  // Changes is 0 and the reply is "F".
  if (!st.Run() || c.db.Changes() != 1) return TextReply("F");
  return TextReply("Y");
}

// Why a contact name cannot be stored, or "".
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "请输入联系人姓名！";
  std::u16string wide = qv::FromUtf8(name);
  if (wide.size() > kMaxNameChars) return "联系人姓名不能超过32个字";
  for (char16_t ch : wide) {
    // These two characters are the list's separators, so a stored one would split the record.
    if (ch == u',' || ch == u':') return "联系人姓名不能含有英文逗号或冒号";
    // Control characters, for example a tab (0x09), and DEL are refused.
    if (ch < 0x20 || ch == 0x7f) return "联系人姓名含有非法字符";
  }
  return "";
}

// Why a contact number cannot be stored, or "".
std::string PhoneProblem(const std::string& phone) {
  if (phone.empty()) return "请输入联系人电话号码";
  // Digits are checked first, so the length message only ever names a number made of digits.
  if (!IsDigits(phone)) return "电话号码有非法字符！";
  if (phone.size() < 3 || phone.size() > kMaxPhoneDigits) return "电话号码长度应为3到22位";
  return "";
}

// The short number: the last four digits of the number.
std::string Cornet(const std::string& phone) {
  // "13800138000" gives "8000"; a 3- or 4-digit number is its own short number.
  return phone.size() > 4 ? phone.substr(phone.size() - 4) : phone;
}

Reply SaveContact(Context& c, const Query& q) {
  // Under the writer lock, the contact count and the insert that depends on it see no other writer
  // in between.
  auto lock = c.db.Lock();
  long long uid = 0;
  std::string error = CheckUid(c, q, &uid);
  // The CheckUid codes become sentences, since the editor shows the reply as it is.
  if (error == "-6") return TextReply("签名错误，请重新登录");
  if (error == "-10") return TextReply("后台程序错误，请稍后再试");
  if (!error.empty()) return TextReply("账户不存在");
  std::string name = q.Get("username");
  std::string phone = q.Get("phone");
  std::string problem = PhoneProblem(phone);
  // Only one message is given: a phone problem comes before a name problem.
  if (problem.empty()) problem = NameProblem(name);
  if (!problem.empty()) return TextReply(problem);
  std::string cornet = q.Get("cornet");
  // A cornet sent by the client is only checked, and an empty one passes; the stored value is
  // always derived from the phone.
  if (!cornet.empty() && cornet != Cornet(phone)) return TextReply("短号错误");

  std::string action = q.Get("action");
  if (action == "add") {
    Statement count(c.db, "SELECT count(*) FROM contacts WHERE uid = ?1");
    count.Bind(1, uid);
    if (!count.Step()) return TextReply("后台程序错误，请稍后再试");
    // With 499 contacts an add passes (499 < 500) and makes 500; the next add is refused.
    if (count.Int(0) >= kMaxContacts) return TextReply("通讯录已满，最多保存500个联系人");
    Statement st(c.db, "INSERT INTO contacts (uid, name, phone, cornet) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, uid).Bind(2, name).Bind(3, phone).Bind(4, Cornet(phone));
    if (!st.Run()) return TextReply("后台程序错误，请稍后再试");
    return TextReply("操作成功");
  }
  if (action == "edit") {
    long long id = 0;
    if (!ParseUid(q.Get("id"), &id)) return TextReply("联系人不存在");
    Statement st(c.db,
                 "UPDATE contacts SET name = ?1, phone = ?2, cornet = ?3 WHERE id = ?4 AND uid = ?5");
    st.Bind(1, name).Bind(2, phone).Bind(3, Cornet(phone)).Bind(4, id).Bind(5, uid);
    if (!st.Run()) return TextReply("后台程序错误，请稍后再试");
    // No row changes when the id does not exist or belongs to another uid.
    if (c.db.Changes() != 1) return TextReply("联系人不存在");
    return TextReply("操作成功");
  }
  // Any action other than "add" or "edit".
  return TextReply("参数错误");
}

Reply Preferential(Context&, const Query&) {
  // A fixed page that ignores the query and the account.
  return HtmlReply(Page("优惠活动",
                        "<h1>优惠活动</h1>"
                        "<div class=\"card\"><h2>包月套餐，通话更省</h2><table>"
                        "<tr><th>套餐</th><th>包含分钟</th><th>折合每分钟</th></tr>"
                        "<tr><td>30元包月</td><td>250分钟</td><td>0.12元</td></tr>"
                        "<tr><td>50元包月</td><td>590分钟</td><td>0.085元</td></tr>"
                        "<tr><td>100元包月</td><td>1430分钟</td><td>0.07元</td></tr>"
                        "<tr><td>300元包月</td><td>4616分钟</td><td>0.065元</td></tr>"
                        "</table></div>"
                        "<div class=\"card\"><h2>新用户体验</h2>"
                        "<p>注册即送5元体验金，可使用回拨功能拨打全国固话和手机。</p></div>"
                        "<div class=\"card\"><h2>充值说明</h2>"
                        "<p>支持移动充值卡、联通充值卡和Velto卡充值，也可在官网在线支付。"
                        "Velto卡充值没有赠送金额。</p></div>"));
}

}  // namespace

std::vector<Route> ContactsRoutes() {
  // The third value is the reply for a query refused before its handler runs, in the same form as
  // that handler's own failures.
  return {
      {"/pcphone/getContacts.php", GetContacts, TextReply("-3")},
      {"/pcphone/deleteContacte.php", DeleteContact, TextReply("F")},
      {"/pcphone/addContacte.php", SaveContact, TextReply("参数错误")},
      {"/pcphone/preferential.php", Preferential, HtmlReply(Page("优惠活动", "<p>参数错误</p>"), 400)},
  };
}

}  // namespace qv::service
