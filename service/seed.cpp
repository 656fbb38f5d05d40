/*
 * Builds the demo data set and the text that describes it. SeedDemoData wipes the service's tables
 * and the SIP rows tied to its accounts in one transaction. It then inserts the fixed accounts,
 * the SIP users for the demo callee and the trial subscriber's mobile, the contacts, the recharge
 * cards and the update notice. DemoCardOf derives each card from its kind and index, so
 * DemoSummary lists the same numbers and passwords that the seed stored only as hashes.
 */
#include "seed.h"

#include <ctime>

#include "accounts.h"
#include "cards.h"
#include "clock.h"
#include "context.h"
#include "database.h"
#include "secrets.h"

namespace qv::service {
namespace {

struct DemoContact {
  long long uid;
  std::string_view name;
  std::string_view phone;
};

// These are rows for accounts 10001 and 10002. When the seed inserts them, each contact's cornet
// is filled from the last four digits of its number.
constexpr DemoContact kDemoContacts[] = {
    {10001, "语音测试", "600600"},    {10001, "张伟", "13912345678"},
    {10001, "王芳", "13787654321"},   {10001, "李娜", "15012345678"},
    {10001, "刘洋", "18688886666"},   {10001, "陈静", "01065529988"},
    {10001, "杨帆", "02161234567"},   {10001, "赵磊", "13300001111"},
    {10001, "黄敏", "18912340000"},   {10001, "周杰", "075588776655"},
    {10001, "吴婷", "13900000002"},   {10001, "孙丽", "15912345678"},
    {10002, "语音测试", "600600"},    {10002, "张伟", "13912345678"},
    {10002, "演示正式用户", "13800000001"},
};

// Indexed by a card's place minus one: place 1 is 3000 fen (30 yuan) and place 4 is 30000 fen.
constexpr long long kCardValuesFen[kDemoCardsPerKind] = {3000, 5000, 10000, 30000};

// Zero-fills between head and the decimal index up to length, which must cover both; for example
// Padded("8", 6, 3) gives "800003".
std::string Padded(std::string_view head, size_t length, int index) {
  std::string tail = std::to_string(index);
  std::string text(head);
  text.append(length - head.size() - tail.size(), '0');
  return text + tail;
}

// Every account is valid for twelve months unless its case says otherwise. 10004 ends yesterday,
// so it is expired, and 10005 takes the default branch with a zero balance and one month.
Account DemoAccountRow(const DemoAccount& demo, std::time_t now) {
  Account a;
  a.uid = demo.uid;
  a.phone = demo.phone;
  a.validUntil = DateText(AddMonths(now, 12));
  switch (demo.uid) {
    case 10001:
      a.kind = AccountKind::kRegular;
      a.balanceFen = 5860;
      a.package = "product:18";
      a.packageMinutes = 372;
      // The package lasts until the last second of the day one month from now.
      a.packageExpires = DateText(AddMonths(now, 1)) + " 23:59:59";
      break;
    case 10002:
      a.balanceFen = 500;
      a.validUntil = DateText(AddMonths(now, 1));
      break;
    case 10003:
      a.kind = AccountKind::kRegular;
      a.status = "frozen";
      a.balanceFen = 1000;
      break;
    case 10004:
      a.balanceFen = 500;
      a.validUntil = DateText(now - 24 * 3600);
      break;
    case 10006:
      a.status = "closed";
      a.balanceFen = 500;
      break;
    default:
      a.balanceFen = 0;
      a.validUntil = DateText(AddMonths(now, 1));
  }
  return a;
}

}  // namespace

DemoCard DemoCardOf(std::string_view kind, int index) {
  const CardKind* k = FindCardKind(kind);
  // An unknown kind, or an index outside 1 to kDemoCardsPerKind, gives an empty card.
  if (!k || index < 1 || index > kDemoCardsPerKind) return {};
  return {kind, Padded(k->code, k->numberLength, index), Padded("8", k->passwordLength, index),
          kCardValuesFen[index - 1]};
}

bool SeedDemoData(Database& db, const ServiceConfig& config) {
  Transaction tx(db);
  if (!tx.ok()) return false;
  // The SIP rows of the service's accounts go with them; SIP users that are
  // no accounts of the service (added to the SIP server by hand) stay.
  const std::string mobile = MobileAddress(kDemoMobileOwner);
  // This has to run while accounts still holds its rows, because the subquery takes the usernames
  // to delete from accounts.phone.
  Statement sip(db, "DELETE FROM subscriber WHERE username IN (SELECT phone FROM accounts) OR username = ?1 OR username = ?2");
  sip.Bind(1, kDemoCalleeNumber).Bind(2, mobile);
  if (!sip.Run()) return false;
  for (const char* table : {"contacts", "recharges", "callbacks", "cards", "notices", "accounts"}) {
    if (!db.Exec(std::string("DELETE FROM ") + table + ";")) return false;
  }
  std::time_t now = std::time(nullptr);
  for (const DemoAccount& demo : kDemoAccounts) {
    Account a = DemoAccountRow(demo, now);
    if (!InsertAccount(db, a, demo.password, config.sipDomain)) return false;
  }
  if (!PutSubscriber(db, kDemoCalleeNumber, kDemoCalleePassword, config.sipDomain)) return false;
  if (!PutSubscriber(db, mobile, kDemoMobilePassword, config.sipDomain)) return false;
  for (const DemoContact& c : kDemoContacts) {
    std::string phone(c.phone);
    Statement st(db, "INSERT INTO contacts (uid, name, phone, cornet) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, c.uid).Bind(2, c.name).Bind(3, phone);
    // For example, 13912345678 gets cornet 5678 and 600600 gets 0600.
    st.Bind(4, phone.size() > 4 ? phone.substr(phone.size() - 4) : phone);
    if (!st.Run()) return false;
  }
  for (const CardKind& kind : kCardKinds) {
    for (int i = 1; i <= kDemoCardsPerKind; ++i) {
      DemoCard card = DemoCardOf(kind.code, i);
      Statement st(db, "INSERT INTO cards (number, password_hash, kind, value_fen) VALUES (?1, ?2, ?3, ?4)");
      st.Bind(1, card.number).Bind(2, HashPassword(card.password)).Bind(3, card.kind).Bind(4, card.valueFen);
      if (!st.Run()) return false;
    }
  }
  // The notice row is keyed by the client build and starts disabled; the control's notice command
  // updates this row by the same key.
  Statement notice(db, "INSERT INTO notices (sc, update_addr, enabled) VALUES (?1, ?2, 0)");
  notice.Bind(1, kClientBuild).Bind(2, config.siteHome);
  if (!notice.Run()) return false;
  // Every failure above returns before Commit, so nothing is committed unless every row went in.
  return tx.Commit();
}

std::string DemoSummary() {
  std::string text = "Demo accounts (number / password):\n";
  for (const DemoAccount& demo : kDemoAccounts) {
    text += "  " + std::string(demo.phone) + " / " + std::string(demo.password) + "  " +
            std::string(demo.what) + "\n";
  }
  text += "Demo callee (answers and plays a tone): " + std::string(kDemoCalleeNumber) + "\n";
  text += "A callback of " + std::string(kDemoMobileOwner) + " rings its mobile's stand-in (" +
          MobileAddress(kDemoMobileOwner) + ", answers after two seconds), then calls the number asked for\n";
  text += "Recharge cards (number / password / value):\n";
  for (const CardKind& kind : kCardKinds) {
    for (int i = 1; i <= kDemoCardsPerKind; ++i) {
      DemoCard card = DemoCardOf(kind.code, i);
      text += "  " + std::string(kind.name) + "  " + card.number + " / " + card.password + " / " +
              YuanText(card.valueFen) + "\n";
    }
  }
  return text;
}

}  // namespace qv::service
