// QVUI: the main window the subscriber works in after logging in. Its
// members are the shared data model of the main window: the dial pad,
// call placement and progress, call records, contacts and the balance
// panel all read and write them.
//
// One object per login. Start-up constructs it without a window; after a
// login the program's flow (app/) fills phone, uid, password and sign and
// then creates the window (InitWindow runs during Create). A change of user
// closes the window, and with it every window it owns, and leaves the
// object alone: it is never deleted while the process runs, so worker
// threads that still hold it never see freed memory. The main window does
// not know the login window: onUserChanged opens the next one.
//
// Windows that act for the subscriber (account centre, contact editor,
// chat) are created with mainHwnd as their owner, so a change of user or
// the end of the window takes them along.
//
// Threads: everything here runs on the user-interface thread. Worker
// threads reach the window only through theMainWindow and hand their
// effects over with tk::PostToUiThread.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sip/sip.h"
#include "storage/call_log.h"
#include "ui/main/call_lines.h"
#include "ui/main/subscriber_kind.h"
#include "ui/shared/constants.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/edit.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/shell.h"
#include "ui/toolkit/window.h"
#include "ui/dialogs/sound_prefs.h"
#include "ui/shared/service_call.h"
#include "web/service_client.h"
#include "web/sign.h"

class QVUI;
class SoundSettings;
class addressBookDialog;

// The main window object of the current login; null after a change of
// user until the next login constructs a new one.
extern std::atomic<QVUI*> theMainWindow;

// Per call line, the texts of lineInfo.
enum LineInfoField { kLineNumber = 0, kLineName = 1, kLineStatus = 2, kLineType = 3, kLineLocation = 4 };
// Per call line, the parts of lineTime.
enum LineTimeField { kHours = 0, kMinutes = 1, kSeconds = 2 };

// The records of one number while the records view is rebuilt: its
// header (from the first record of the number) and its records, linked
// from the newest back (views into the call log text the view keeps).
struct CallRecordGroup {
  std::u16string_view number, name;
  int count = 0;
  int newest = -1;  // position of its newest record in the parsed log
};

class QVUI : public tk::WindowImplBase {
 public:
  // Identity of the window and its tray icon.
  static constexpr std::u16string_view kClassName = qv::kProductName;
  static constexpr tk::UINT kTrayIconId = 2024;
  static constexpr tk::UINT kTrayMessage = tk::WM_USER + 1;
  static constexpr tk::UINT kPollTimerId = 1030;
  // Refreshes the registration state shown in the header.
  static constexpr tk::UINT kSipStateTimerId = 1031;
  // Tray menu commands.
  static constexpr tk::UINT kMenuWebSite = 1027;
  static constexpr tk::UINT kMenuExit = 1028;
  static constexpr tk::UINT kMenuSettings = 1029;

  QVUI();
  ~QVUI() override;

  // ---- WindowImplBase ----
  std::u16string GetWindowClassName() const override;
  std::u16string GetSkinFolder() override;
  std::u16string GetSkinFile() override;
  void InitWindow() override;
  void OnFinalMessage(tk::HWND hWnd) override;
  tk::LRESULT HandleMessage(tk::UINT uMsg, tk::WPARAM wParam, tk::LPARAM lParam) override;
  void Notify(tk::TNotifyUI& msg) override;
  const char16_t* GetItemText(tk::CControlUI* list, int item, int subItem) override;

  // ---- Frame (title bar, tray, exit) ----
  void HandleTitleButton(tk::TNotifyUI& msg);
  void TrayLeftClick();
  void TrayMenu();
  void ConfirmExit();

  // ---- Dial pad ----
  void DialPadKey(std::u16string_view key);
  void KeyboardDial(tk::UINT virtualKey);
  // The key sound beside the executable: <instance path>sound/sound.wav.
  static std::u16string KeySoundPath();

  // ---- Change of user ----
  // Refused during a call; otherwise removes the SIP account, runs
  // onUserChanged, removes the tray icon and closes the window.
  void ChangeUser(std::u16string_view argument);
  std::function<void()> onUserChanged;

  // ---- Call placement and progress ----
  void RequestCall(CallSource source);
  std::u16string LookupContactName(std::u16string_view number);
  // Handles the call events queued since the last poll, in order. `tick`:
  // the one-second timer's poll, which also counts talk time and ends the
  // display of a final state; a poll posted for an engine event does not.
  void PollCallStatus(bool tick = true);
  void EndCall(int line, EndReason reason);
  // Shows the SIP account's registration state ("sipStateText").
  void ShowSipState();
  int SelectedLine();
  void ShowSelectedLine();

  // ---- Call records ----
  void BuildCallRecordList(std::u16string_view filter);
  void ToggleRecordGroup(int headerPosition);
  void RedialRecord(tk::CControlUI* button);
  void DeleteSelectedRecord();
  void ClearCallLog();

  // ---- Contacts ----
  // An empty reply asks the service for the book; any other is shown.
  void UpdateContactList(std::u16string_view reply);
  // The service's book, or why there is none (one box, owned here).
  void ShowContacts(const qv::api::ContactsReply& reply);
  // Asks for the book once when none has come yet (an empty book has
  // come: it is not asked for again on every dial).
  void EnsureContacts();
  void AddContactItem(std::u16string_view name, std::u16string_view phone, std::u16string_view third,
                      std::u16string_view id);
  void ReadSelectedContact();
  void DeleteSelectedContact();
  // The service's answer to the deletion of the contact `id`.
  void OnContactDeleted(const std::u16string& id, qv::api::DeleteContactCode code);
  void OpenContactEditor(std::u16string_view mode);
  void EditSelectedContact();
  void OpenChat();

  // ---- In a call: key presses, mute, sound settings ----
  void InitInCallControls();
  // True while the line shown is talking (key presses go to its call).
  bool CurrentLineTalking();
  void ToggleMute();
  // The mute button was pressed (or set through the accessibility bus).
  void MuteButtonChanged();
  // Shows the mute state of the line shown; the button is usable only
  // while that line has a call.
  void ShowMuteState();
  void OpenSoundSettings();
  // Looks for devices that went away or came back (the device timer).
  void CheckSoundDevices();

  // ---- Requests to the service ----
  // The subscriber the window's requests are made for (a copy: a request
  // thread keeps it while the window goes on).
  qv::api::Account RequestAccount() const { return {phone, uid, password, sign}; }
  // Replies to this window's requests; dropped once the window is gone.
  qv::ReplyToken RepliesToken() const { return replyGuard_.Token(); }

  // ---- Balance and the account centre ----
  // An empty reply asks the service for the balance; any other is shown.
  void UpdateBalance(std::u16string_view reply);
  void ShowBalance(const qv::api::BalanceReply& reply);
  // The account centre's library builds on this one, so it hands its
  // opener over (MainMeun::Install) instead of being named here; without
  // one the gear and the avatar do nothing.
  using AccountCentreOpener = void (*)(QVUI* main, std::u16string_view argument);
  static AccountCentreOpener accountCentreOpener;
  void OpenAccountCentre(std::u16string_view argument);

  // ---- Members: the shared data model, in declaration order ----
  tk::NOTIFYICONDATAW trayIcon;
  bool contactEditorOpen = false;
  // The book has come from the service (maybe empty) / is being asked for.
  bool contactsKnown = false;
  bool contactsFetching = false;
  // The open contact editor (owned by this window; closed with it).
  addressBookDialog* contactEditor = nullptr;
  std::array<std::array<std::u16string, 5>, 7> lineInfo;
  std::array<std::array<int, 3>, 7> lineTime{};
  tk::CControlUI* callStatusLabel = nullptr;
  tk::CControlUI* calledUserNameLabel = nullptr;
  tk::CControlUI* numberInput = nullptr;
  tk::COptionUI* firstTabOption = nullptr;
  tk::CTabLayoutUI* tabs = nullptr;
  tk::CControlUI* callButton = nullptr;
  tk::CControlUI* hangupButton = nullptr;
  tk::CControlUI* callTimerContainer = nullptr;
  tk::CControlUI* callTimerHours = nullptr;
  tk::CControlUI* callTimerMinutes = nullptr;
  tk::CControlUI* callTimerSeconds = nullptr;
  tk::CControlUI* callTypeIcon = nullptr;
  std::u16string salt{qv::kSignSalt};
  std::u16string phone;
  std::u16string uid;
  std::u16string password;
  std::u16string sign;
  std::u16string balance, validity, monthLeftTime, packageDescription, expiryTime;
  std::u16string selectedContactName;
  std::u16string selectedContactPhone, selectedContactId, selectedContactPosition;
  std::u16string selectedRecordName, selectedRecordPhone;
  std::u16string callLogPath;
  bool accountCentreOpen = false;
  int selectedContactIndex = -1;
  int selectedRecordIndex = -1;
  tk::CListUI* callRecordList = nullptr;
  tk::HWND mainHwnd = nullptr;
  tk::CControlUI* callInfoLayout = nullptr;
  tk::OptionGroup* callingOptions = nullptr;
  int currentLine = -1;
  tk::CControlUI* answerButton = nullptr;
  // What the service said the subscriber is (unknown until it answers).
  SubscriberKind subscriberKind = SubscriberKind::kUnknown;
  std::vector<CallRecordGroup> recordGroups;
  std::vector<std::vector<int>> groupItemIds;
  int calledListIndex = 0;
  bool windowShown = true;
  tk::CControlUI* sortCombo = nullptr;
  std::u16string peerNumber;
  tk::CControlUI* userNameLabel = nullptr;
  tk::CControlUI* sipStateLabel = nullptr;
  tk::COptionUI* showNumberOption = nullptr;
  std::u16string showNumberSetting;
  tk::CControlUI* locationLabel = nullptr;
  tk::CContainerUI* contactsLayout = nullptr;
  tk::CListUI* contactsList = nullptr;
  tk::CContainerUI* lineOptionsLayout = nullptr;
  // Per call line, the call it shows (0: none; events of any other call
  // are not for this window) and the state of its latest event.
  std::array<qv::CallId, 7> lineCallIds{};
  std::array<qv::CallState, 7> lineStates{};
  // The caller of the incoming call being announced, as the engine's
  // address gave it (number and display name, cleaned).
  std::u16string incomingNumber;
  std::u16string incomingName;
  // When the final state the call area shows gives way to a blank area
  // (toolkit clock, ms); 0 when none is shown.
  std::uint64_t callAreaBlankAt = 0;

  // A box of this window that nothing waits for: the answer of a background
  // request (two of them fail together when the service is down, and a
  // box that waited would hold the other's answer and every posted task
  // inside its own loop).
  void TellWithoutWaiting(std::u16string_view text);

  // Clears the call area; with no line in use it is hidden.
  void BlankCallArea();

  tk::COptionUI* muteButton = nullptr;
  tk::CControlUI* soundSettingsButton = nullptr;
  bool soundSettingsOpen = false;
  SoundSettings* soundSettingsWindow = nullptr;
  bool showingMuteState = false;
  bool soundNoticeShown = false;
  unsigned soundGeneration = 0;  // the device list the last check saw
  qv::SoundDeviceWatch soundWatch;

 private:
  bool handlingCallEvents = false;
  qv::ReplyGuard replyGuard_;

  void BuildRecordPage(tk::CContainerUI* recordLayout);
  // Appends one group header or one (hidden, still empty) record row to
  // the records list; part of the rebuild. A row's texts are views into
  // recordLogText_ or recordCleaned_, which live until the next rebuild.
  void AddCallRecordItem(std::u16string_view name, std::u16string_view numberOrTitle, std::u16string_view time,
                         std::u16string_view timeLen, std::u16string_view calledType, std::u16string_view state,
                         std::u16string_view index, int itemId, bool header);
  // Makes what a call-record row shows, the first time it is shown.
  void FillRecordRow(int itemId);
  // The call log as the last rebuild read it, the values it read without
  // their JSON punctuation, the record of each row by item id (headers
  // empty) and the row skin, parsed once per rebuild.
  std::u16string recordLogText_;
  std::deque<std::u16string> recordCleaned_;
  std::vector<qv::CallRecordView> rowRecords_;
  std::unique_ptr<tk::CDialogBuilder> rowSkin_;
  // The contact item skin while the contacts list is rebuilt.
  std::unique_ptr<tk::CDialogBuilder> contactSkin_;
  // One contact item (null for a record without a number).
  tk::CControlUI* MakeContactItem(std::u16string_view name, std::u16string_view phone, std::u16string_view id);
  void PrepareWebPage();
  void OnSelectChanged(tk::TNotifyUI& msg);
  void OnClickNotify(tk::TNotifyUI& msg);
};
