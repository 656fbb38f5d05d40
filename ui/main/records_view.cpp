// The call-records page: the call log grouped by number, each group a
// header ("name(count)" or "number(count)") over its calls, newest first.
// The list is never edited in place; every change rebuilds it from the
// file, with all groups closed.
#include <unordered_map>

#include "storage/call_log.h"
#include "storage/files.h"
#include "storage/text.h"
#include "ui/main/qvui.h"
#include "ui/toolkit/paint_manager.h"

namespace {

constexpr std::u16string_view kCaption = u"提示";
constexpr std::u16string_view kRowSkin = u"called_record.xml";
constexpr std::u16string_view kRowBoxPrefix = u"conlcalledListElement_";

bool PassesFilter(const qv::CallRecordView& record, std::u16string_view filter) {
  if (filter.empty()) return true;
  if (filter == u"callOut") return record.calledType == u"callOut";
  return record.state == filter;
}

// The icon of a record by its kind; empty for a kind the page does not know.
std::u16string_view RecordIcon(std::u16string_view calledType, std::u16string_view state) {
  if (calledType == u"callOut") return u"calledOut.png";
  if (calledType == u"callIn") return state == u"missed" ? u"imgcallmiss.png" : u"calledIn.png";
  return {};
}

// A control made in code with the attributes a skin would give it.
template <typename T>
T* MakeControl(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes) {
  auto* control = new T();
  for (const auto& [name, value] : attributes) control->SetAttribute(name, value);
  return control;
}

std::u16string IdName(std::u16string_view prefix, int id) { return std::u16string(prefix) + qv::IntText(id); }

}  // namespace

void QVUI::BuildCallRecordList(std::u16string_view filter) {
  if (callRecordList == nullptr) return;
  callRecordList->RemoveAll();
  groupItemIds.clear();
  recordGroups.clear();
  rowRecords_.clear();
  rowSkin_.reset();
  recordCleaned_.clear();

  recordLogText_ = qv::ReadTextFile(callLogPath);
  if (recordLogText_.empty()) return;

  // The records stay views into the text: a long history is mostly rows
  // that nobody opens, and copying every value of every record cost more
  // than the rest of the rebuild.
  const std::vector<qv::CallRecordView> records = qv::ParseCallLogViews(recordLogText_, recordCleaned_);

  // Numbers are grouped through a map: a long history has many numbers,
  // and looking each record's group up by a walk over the groups would
  // grow with the square of the history. A group's records are linked
  // from its newest back, the order the rows are shown in.
  std::unordered_map<std::u16string_view, int> groupOfNumber;
  std::vector<int> older(records.size(), -1);
  int shown = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const qv::CallRecordView& record = records[i];
    if (!PassesFilter(record, filter) || record.phone.empty()) continue;
    auto [at, added] = groupOfNumber.try_emplace(record.phone, static_cast<int>(recordGroups.size()));
    if (added) recordGroups.push_back(CallRecordGroup{record.phone, record.calledUser});
    CallRecordGroup& group = recordGroups[static_cast<size_t>(at->second)];
    older[i] = group.newest;
    group.newest = static_cast<int>(i);
    ++group.count;
    ++shown;
  }

  int id = 0;
  groupItemIds.reserve(recordGroups.size());
  rowRecords_.resize(recordGroups.size() + static_cast<size_t>(shown));
  for (const CallRecordGroup& group : recordGroups) {
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(group.count) + 1);
    std::u16string title = u"(" + qv::IntText(group.count) + u")";
    if (group.name.empty()) title.insert(0, group.number);
    AddCallRecordItem(group.name, title, u"", u"", u"", u"", u"", id, true);
    ids.push_back(id++);
    for (int r = group.newest; r >= 0; r = older[static_cast<size_t>(r)]) {
      const qv::CallRecordView& record = records[static_cast<size_t>(r)];
      AddCallRecordItem(record.calledUser, record.phone, record.time, record.timeLen, record.calledType,
                        record.state, record.index, id, false);
      ids.push_back(id++);
    }
    groupItemIds.push_back(std::move(ids));
  }
  recordGroups.clear();
}

void QVUI::AddCallRecordItem(std::u16string_view name, std::u16string_view numberOrTitle, std::u16string_view time,
                             std::u16string_view timeLen, std::u16string_view calledType,
                             std::u16string_view state, std::u16string_view index, int itemId, bool header) {
  if (callRecordList == nullptr) return;
  auto* item = new tk::CListContainerElementUI();

  if (header) {
    const std::u16string skins = GetSkinFolder();
    item->SetName(u"calledList_node");
    item->SetUserData(u"open");
    item->SetFixedWidth(278);
    item->SetFixedHeight(28);
    item->SetPadding(tk::Rect{0, 0, 0, 0});
    auto* line = MakeControl<tk::CHorizontalLayoutUI>({{u"pos", u"0,0,0,0"}});
    line->Add(MakeControl<tk::CLabelUI>({{u"name", u"tree_ico"},
                                         {u"float", u"true"},
                                         {u"pos", u"3,11,12,20"},
                                         {u"textcolor", u"#339999"},
                                         {u"bkimage", skins + u"tree_close.png"}}));
    auto* title = MakeControl<tk::CTextUI>({{u"name", u"calledPhone_node"},
                                            {u"float", u"true"},
                                            {u"pos", u"30,4,260,22"},
                                            {u"font", u"2"},
                                            {u"textcolor", u"#ff3d5535"}});
    title->SetText(std::u16string(name) + std::u16string(numberOrTitle));
    line->Add(title);
    item->Add(line);
    if (!callRecordList->Add(item)) delete item;
    return;
  }

  item->SetName(u"CListContainerElementUI");
  item->SetFixedRect(tk::Rect{0, 0, 245, 35});  // pos "0,0,245,35"
  item->SetUserData(index);
  // Rows start hidden under their closed header. What a row shows is made
  // when its group is first opened: a long history has thousands of rows
  // that nobody opens, and each shown row is nine controls.
  item->SetVisible(false);
  if (!callRecordList->Add(item)) {
    delete item;
    return;
  }
  if (itemId < 0) return;
  if (static_cast<size_t>(itemId) >= rowRecords_.size()) rowRecords_.resize(static_cast<size_t>(itemId) + 1);
  rowRecords_[static_cast<size_t>(itemId)] =
      qv::CallRecordView{name, numberOrTitle, time, timeLen, calledType, state, index};
}

void QVUI::FillRecordRow(int itemId) {
  auto* item = dynamic_cast<tk::CContainerUI*>(callRecordList->GetItemAt(itemId));
  if (item == nullptr || item->GetCount() > 0 || static_cast<size_t>(itemId) >= rowRecords_.size()) return;
  const qv::CallRecordView& r = rowRecords_[static_cast<size_t>(itemId)];
  const std::u16string skins = GetSkinFolder();

  // The row's buttons come from its skin, read and parsed once per rebuild.
  if (!rowSkin_) rowSkin_ = std::make_unique<tk::CDialogBuilder>();
  tk::CControlUI* built = rowSkin_->IsLoaded() ? rowSkin_->Create(&m_PaintManager)
                                               : rowSkin_->Create(kRowSkin, &m_PaintManager);
  tk::CContainerUI* box = built != nullptr ? built->AsContainer() : nullptr;
  if (box == nullptr) {
    // Without its skin the row still shows the call, without buttons.
    delete built;
    box = new tk::CContainerUI();
  }
  box->SetName(IdName(kRowBoxPrefix, itemId));

  const std::u16string_view icon = RecordIcon(r.calledType, r.state);
  auto* type = MakeControl<tk::CLabelUI>({{u"name", IdName(u"calledType", itemId)},
                                          {u"float", u"true"},
                                          {u"pos", u"2,10,22,30"},
                                          {u"textcolor", u"#339999"}});
  if (!icon.empty()) type->SetAttribute(u"bkimage", skins + std::u16string(icon));
  auto* number = MakeControl<tk::CTextUI>({{u"name", IdName(u"calledPhone", itemId)},
                                           {u"float", u"true"},
                                           {u"pos", u"30,2,140,18"},
                                           {u"textcolor", u"#009999"}});
  number->SetText(r.phone);
  auto* length = MakeControl<tk::CTextUI>({{u"name", IdName(u"timeLen", itemId)},
                                           {u"float", u"true"},
                                           {u"pos", u"145,2,220,18"},
                                           {u"textcolor", u"#009999"}});
  length->SetText(r.timeLen);
  auto* when = MakeControl<tk::CTextUI>({{u"name", IdName(u"calledPhone", itemId)},
                                         {u"float", u"true"},
                                         {u"pos", u"30,16,180,30"},
                                         {u"textcolor", u"#ff808080"}});
  when->SetText(r.time);
  // The party's name is not shown on the row, but a redial takes it from
  // here so the call shows who is called.
  auto* party = MakeControl<tk::CTextUI>({{u"name", IdName(u"user_called", itemId)}, {u"visible", u"false"}});
  party->SetText(r.calledUser);
  for (tk::CControlUI* control : {static_cast<tk::CControlUI*>(type), static_cast<tk::CControlUI*>(number),
                                  static_cast<tk::CControlUI*>(length), static_cast<tk::CControlUI*>(when),
                                  static_cast<tk::CControlUI*>(party)}) {
    if (!box->AddAt(control, 0)) delete control;
  }
  if (!item->AddAt(box, 0)) delete box;
}

void QVUI::ToggleRecordGroup(int headerPosition) {
  if (callRecordList == nullptr) return;
  tk::CControlUI* header = callRecordList->GetItemAt(headerPosition);
  if (header == nullptr) return;
  const std::u16string& next = header->GetUserData();
  if (next != u"open" && next != u"close") return;
  const bool show = next == u"open";
  for (const std::vector<int>& ids : groupItemIds) {
    if (ids.empty() || ids.front() != headerPosition) continue;
    for (size_t i = 1; i < ids.size(); ++i) {
      tk::CControlUI* row = callRecordList->GetItemAt(ids[i]);
      if (row == nullptr) continue;
      if (show) FillRecordRow(ids[i]);
      row->SetVisible(show);
    }
  }
}

void QVUI::RedialRecord(tk::CControlUI* button) {
  tk::CControlUI* parent = button != nullptr ? button->GetParent() : nullptr;
  tk::CContainerUI* box = parent != nullptr ? parent->AsContainer() : nullptr;
  if (box == nullptr) return;
  const std::u16string& boxName = box->GetName();
  const size_t underscore = boxName.find(u'_');
  if (underscore == std::u16string::npos) return;
  const int id = qv::ToInt(std::u16string_view(boxName).substr(underscore + 1));

  // The time and the number share the name "calledPhone"+id; the time was
  // put in front last, so the number is the later of the two.
  const std::vector<tk::CControlUI*> phones = box->FindSubControls(IdName(u"calledPhone", id));
  if (phones.empty()) return;
  selectedRecordPhone = phones.back()->GetText();
  tk::CControlUI* party = box->FindSubControl(IdName(u"user_called", id));
  selectedRecordName = party != nullptr ? party->GetText() : std::u16string();
  // A record kept without a name still shows its contact when the
  // address book knows the number.
  if (selectedRecordName.empty()) selectedRecordName = LookupContactName(selectedRecordPhone);
  RequestCall(CallSource::kRecord);
}

void QVUI::DeleteSelectedRecord() {
  if (selectedRecordIndex < 0) {
    tk::MessageBox(mainHwnd, u"请选择要删除的记录", kCaption, tk::MB_OK);
    return;
  }
  if (tk::MessageBox(mainHwnd, u"确认要删除吗!", kCaption, tk::MB_YESNO) != tk::IDYES) return;
  qv::RemoveCallRecords(callLogPath, selectedRecordIndex);
  BuildCallRecordList(u"");
  selectedRecordIndex = -1;
}

void QVUI::ClearCallLog() {
  if (tk::MessageBox(mainHwnd, u"你确认要清空拨打记录表吗？", kCaption, tk::MB_YESNO) != tk::IDYES) return;
  qv::EmptyCallLog(callLogPath);
  BuildCallRecordList(u"");
}
