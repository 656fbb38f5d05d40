/*
 * Keeps one window's control tree and lays it out lazily: NeedUpdate marks it dirty, and
 * UpdateLayout runs before input, painting and at the end of dispatch. Mouse and keyboard messages
 * become control events, with focus, hover and the control holding the left button tracked here.
 * Per-control timers run on the platform clock, and notifications go to registered notifiers.
 * Handling is bracketed by BeginEvent and EndEvent; controls deleted meanwhile are reaped and
 * freed once the dispatch depth reaches zero, and a requested window destroy is posted then.
 * Process-wide, it also holds the instance handle, the instance path and the keyboard modifiers.
 */
#include "ui/toolkit/paint_manager.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "storage/program_folder.h"
#include "storage/text.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/edit.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/paths.h"
#include "ui/toolkit/platform.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/web_browser.h"
#include "ui/toolkit/window.h"

namespace tk {

// ---- Process-wide ----

namespace {

// Guards g_instancePath, which is filled on first read.
std::mutex g_pathMutex;
std::u16string g_instancePath;
HINSTANCE g_instance = nullptr;


// Mouse wParam carries only Shift and Control; HandleMouse adds Alt from the keyboard modifiers.
UINT KeyStateFromMouse(WPARAM w) {
  UINT mods = 0;
  if (w & MK_SHIFT) mods |= kModShift;
  if (w & MK_CONTROL) mods |= kModControl;
  return mods;
}

// The topmost shown, mouse-enabled control at pt.
CControlUI* HitTest(CControlUI* control, Point pt, const Rect& clip) {
  // A point counts only inside both the control and the clip inherited from its ancestors.
  if (!control->IsVisible()) return nullptr;
  const Rect& rc = control->GetPos();
  if (!rc.Contains(pt) || !clip.Contains(pt)) return nullptr;
  if (CContainerUI* container = control->AsContainer()) {
    // The scroll track belongs to the container itself, ahead of any child and without checking
    // IsMouseEnabled.
    if (container->VScrollTrack().Contains(pt)) return container;
    if (container->IsMouseChildEnabled()) {
      Rect inner = container->GetClientRect().Intersect(clip);
      const auto& children = container->Children();
      // Children are tested last to first, so a later child wins where children overlap, and each
      // is clipped to the container's client area. When none is hit, the container itself is the
      // hit if it is mouse-enabled.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (CControlUI* hit = HitTest(*it, pt, inner)) return hit;
    }
  }
  return control->IsMouseEnabled() ? control : nullptr;
}

bool TakesInput(CControlUI* c) {
  // IsCaptionPoint uses this so input controls inside the caption band do not become drag area.
  return c->IsFocusable() || dynamic_cast<CButtonUI*>(c) || dynamic_cast<CEditUI*>(c) ||
         dynamic_cast<CComboUI*>(c) || dynamic_cast<IListItemUI*>(c) || dynamic_cast<CWebBrowserUI*>(c);
}

// The only source of modifier state for GetKeyState, HandleKey and HandleMouse; it changes only
// through SetKeyboardModifiers.
UINT g_keyModifiers = 0;

}  // namespace

void SetKeyboardModifiers(UINT mods) { g_keyModifiers = mods; }
UINT GetKeyboardModifiers() { return g_keyModifiers; }
short GetKeyState(int vk) {
  UINT mods = g_keyModifiers;
  // Only Shift, Control and Alt (VK_MENU) can read as down, shown by the high bit 0x8000; every
  // other key reads 0.
  bool down = (vk == static_cast<int>(VK_SHIFT) && (mods & kModShift)) ||
              (vk == static_cast<int>(VK_CONTROL) && (mods & kModControl)) ||
              (vk == static_cast<int>(VK_MENU) && (mods & kModAlt));
  return down ? static_cast<short>(0x8000) : 0;
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

std::u16string CPaintManagerUI::GetInstancePath() {
  std::lock_guard lock(g_pathMutex);
  // Defaults to the executable's folder; a copy is returned under the lock.
  if (g_instancePath.empty()) g_instancePath = qv::FromUtf8(qv::ExecutableFolder());
  return g_instancePath;
}

void CPaintManagerUI::SetInstancePath(std::u16string_view path) {
  std::lock_guard lock(g_pathMutex);
  g_instancePath = NormalizeSeparators(path);
  // A trailing slash is always added, so an empty path becomes a lone slash.
  if (g_instancePath.empty() || g_instancePath.back() != u'/') g_instancePath.push_back(u'/');
}

int CPaintManagerUI::MessageLoop() { return CurrentPlatform().RunMessageLoop(); }

void CPaintManagerUI::PostQuit(int code) { PostQuitMessage(code); }

std::uint64_t CPaintManagerUI::Now() { return CurrentPlatform().NowMs(); }

// ---- Per window ----

struct CPaintManagerUI::TimerInfo {
  // control and id name the timer as callers see it; platformId is the platform's handle used to
  // stop it.
  CControlUI* control;
  UINT id;
  // Always at least 1 ms.
  UINT elapse;
  std::uint64_t platformId;
};

CPaintManagerUI::CPaintManagerUI() : m_pResources(std::make_unique<SkinResources>()) {}

CPaintManagerUI::~CPaintManagerUI() {
  // Depths are reset before teardown, which then detaches the tree, stops any remaining timers and
  // frees reaped controls, in that order.
  m_iDispatchDepth = 0;
  m_iEventDepth = 0;
  DestroyTree();
  RemoveAllTimers();
  FlushReaped();
}

// The window is not owned.
void CPaintManagerUI::Init(CWindowWnd* window) { m_pWindow = window; }

HWND CPaintManagerUI::GetPaintWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  // Refuses a null root or one that already has a parent; an existing tree is destroyed first.
  if (!root || root->GetParent()) return false;
  if (m_pRoot) DestroyTree();
  m_pRoot = root;
  root->SetManager(this, nullptr);
  NeedUpdate();
  return true;
}

void CPaintManagerUI::SetClientSize(Size size) {
  // Repeating the current size does nothing; any other size marks the layout dirty.
  if (size == m_szClient) return;
  m_szClient = size;
  NeedUpdate();
}

void CPaintManagerUI::SetResourcePath(std::u16string_view path) {
  m_sResourcePath = NormalizeSeparators(path);
  // Unlike the instance path, an empty resource path stays empty, so ResolveImage then tries the
  // bare relative name.
  if (!m_sResourcePath.empty() && m_sResourcePath.back() != u'/') m_sResourcePath.push_back(u'/');
  // Cached results depend on the resource path, so they are all dropped.
  m_imageCache.clear();
}

// ---- Finding ----

CControlUI* CPaintManagerUI::FindControl(std::u16string_view name) const {
  // An empty name never matches.
  if (!m_pRoot || name.empty()) return nullptr;
  return m_pRoot->FindControlIf([&](CControlUI* c) { return c->GetName() == name; });
}

CControlUI* CPaintManagerUI::FindControl(Point pt) const {
  if (!m_pRoot) return nullptr;
  // The clip reaches the larger of the client area and the root's extent, so a root laid out
  // beyond the client can still be hit. Example: client 800 wide with root right edge 1000 gives
  // clip width 1000.
  Rect all{0, 0, std::max(m_szClient.cx, m_pRoot->GetPos().right), std::max(m_szClient.cy, m_pRoot->GetPos().bottom)};
  return HitTest(m_pRoot, pt, all);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::u16string_view name) const {
  if (!parent) return nullptr;
  CContainerUI* container = parent->AsContainer();
  // Only containers are searched; any other control gives null.
  return container ? container->FindSubControl(name) : nullptr;
}

// ---- Timers ----

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  // Only controls attached to this manager can have timers. An existing timer with the same
  // control and id is replaced, so calling again restarts it.
  if (!control || control->GetManager() != this) return false;
  KillTimer(control, id);
  auto info = std::make_unique<TimerInfo>();
  info->control = control;
  info->id = id;
  info->elapse = std::max<UINT>(elapse, 1);
  // The callback captures the control and id, not the TimerInfo, and FireTimer rechecks the table,
  // so a tick for a killed timer is dropped.
  info->platformId = CurrentPlatform().StartTimer(info->elapse, [this, control, id] { FireTimer(control, id); });
  m_timers.push_back(std::move(info));
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if ((*it)->control == control && (*it)->id == id) {
      // SetTimer keeps at most one entry per control and id, so stopping at the first match is
      // enough.
      CurrentPlatform().StopTimer((*it)->platformId);
      m_timers.erase(it);
      return true;
    }
  }
  return false;
}

// Used when a control is detached, so none of its timers outlive it.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if ((*it)->control == control) {
      CurrentPlatform().StopTimer((*it)->platformId);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (auto& t : m_timers) CurrentPlatform().StopTimer(t->platformId);
  m_timers.clear();
}

void CPaintManagerUI::FireTimer(CControlUI* control, UINT id) {
  bool live = false;
  for (auto& t : m_timers)
    if (t->control == control && t->id == id) live = true;
  // Also dropped when the control now belongs to another manager.
  if (!live || control->GetManager() != this) return;
  // The bracket defers deletion of controls removed by the timer's handlers. The control gets the
  // event before notifiers hear of it.
  BeginEvent();
  TEventUI event;
  event.Type = EventType::kTimer;
  event.pSender = control;
  event.dwTimestamp = Now();
  event.wParam = id;
  control->DoEvent(event);
  SendNotify(control, kNotifyTimer, id, 0);
  EndEvent();
}

// ---- Option groups ----

OptionGroup* CPaintManagerUI::GetOptionGroup(std::u16string_view name) {
  auto it = m_optionGroups.find(name);
  return it == m_optionGroups.end() ? nullptr : &it->second;
}

bool CPaintManagerUI::AddOptionGroup(std::u16string_view name, COptionUI* option) {
  if (!option || name.empty()) return false;
  auto it = m_optionGroups.find(name);
  // A group is made on first use.
  if (it == m_optionGroups.end()) it = m_optionGroups.emplace(std::u16string(name), OptionGroup{}).first;
  // Null options, empty names and duplicates are refused.
  if (std::find(it->second.begin(), it->second.end(), option) != it->second.end()) return false;
  it->second.push_back(option);
  return true;
}

bool CPaintManagerUI::RemoveOptionGroup(std::u16string_view name, COptionUI* option) {
  auto it = m_optionGroups.find(name);
  if (it == m_optionGroups.end()) return false;
  auto pos = std::find(it->second.begin(), it->second.end(), option);
  if (pos == it->second.end()) return false;
  // An emptied group stays in the map.
  it->second.erase(pos);
  return true;
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_optionGroups.clear(); }

// ---- Notifications ----

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // Null and duplicate notifiers are ignored.
  if (notifier && std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
    m_notifiers.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier), m_notifiers.end());
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::u16string_view type, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
  // Messages from controls not on this manager are dropped.
  if (!msg.pSender || msg.pSender->GetManager() != this) return;
  msg.dwTimestamp = Now();
  msg.ptMouse = m_ptLastMouse;
  BeginEvent();
  // Iterates a snapshot so notifiers may add or remove notifiers. A notifier removed during the
  // loop is skipped by the membership check, and one added is not called for this message.
  std::vector<INotifyUI*> notifiers = m_notifiers;
  for (INotifyUI* n : notifiers)
    if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
  EndEvent();
}

void CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  if (filter && std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end()) m_filters.push_back(filter);
}

void CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // The first filter that sets handled decides lRes; otherwise lRes is left untouched and false is
  // returned.
  std::vector<IMessageFilterUI*> filters = m_filters;
  for (IMessageFilterUI* f : filters) {
    bool handled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  return false;
}

// ---- Focus and input ----

void CPaintManagerUI::SetFocus(CControlUI* control) {
  // Null clears the focus.
  if (control == m_pFocus) return;
  // Controls of another manager, hidden or disabled controls are refused silently.
  if (control && (control->GetManager() != this || !control->IsShown() || !control->IsEnabled())) return;
  BeginEvent();
  CControlUI* old = m_pFocus;
  m_pFocus = control;
  if (old) {
    TEventUI event;
    event.Type = EventType::kKillFocus;
    event.pSender = old;
    event.dwTimestamp = Now();
    old->DoEvent(event);
    SendNotify(old, kNotifyKillFocus);
  }
  // Rechecked because the old control's kill-focus handlers may have moved the focus or detached
  // the new control.
  if (control && m_pFocus == control && control->GetManager() == this) {
    TEventUI event;
    event.Type = EventType::kSetFocus;
    event.pSender = control;
    event.dwTimestamp = Now();
    control->DoEvent(event);
    SendNotify(control, kNotifySetFocus);
  }
  // The observer is told the final focus, whatever the handlers did.
  if (m_pObserver) m_pObserver->FocusChanged(m_pFocus);
  EndEvent();
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (!m_pRoot) return false;
  std::vector<CControlUI*> order;
  // The callback returns false so the search covers the whole tree.
  m_pRoot->FindControlIf([&](CControlUI* c) {
    if (c->IsFocusable() && c->IsKeyboardEnabled() && c->IsEnabled() && c->IsShown()) order.push_back(c);
    return false;
  });
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), m_pFocus);
  std::size_t next;
  // Without a focused member, forward starts at the first control and backward at the last.
  // Example with three controls: forward from index 2 wraps to 0, backward from 0 gives (0+3-1)%3
  // = 2.
  if (it == order.end()) next = forward ? 0 : order.size() - 1;
  else {
    std::size_t i = static_cast<std::size_t>(it - order.begin());
    next = forward ? (i + 1) % order.size() : (i + order.size() - 1) % order.size();
  }
  SetFocus(order[next]);
  return true;
}

bool CPaintManagerUI::FocusWantsKeys() const {
  auto* edit = dynamic_cast<CEditUI*>(m_pFocus);
  // Only an edit can keep Tab from moving the focus.
  return edit && edit->WantsKeys();
}

bool CPaintManagerUI::IsCaptionPoint(Point pt) const {
  // The caption's right value is an inset from the client's right edge. Example: client width 800
  // and caption {0,0,100,30} give the band {0,0,700,30}.
  Rect caption{m_rcCaption.left, m_rcCaption.top, m_szClient.cx - m_rcCaption.right, m_rcCaption.bottom};
  if (!caption.Contains(pt)) return false;
  CControlUI* hit = FindControl(pt);
  // A point over an input control, or anything inside one, is not caption, so controls in the
  // title band stay usable.
  for (CControlUI* c = hit; c; c = c->GetParent())
    if (TakesInput(c)) return false;
  return true;
}

std::u16string CPaintManagerUI::ToolTipAt(Point pt) const {
  // The nearest ancestor with a tooltip provides it.
  for (CControlUI* c = FindControl(pt); c; c = c->GetParent())
    if (!c->GetToolTip().empty()) return c->GetToolTip();
  return {};
}

bool CPaintManagerUI::IsTextPoint(Point pt) const {
  // Only the edit directly under the point counts, not its ancestors.
  auto* edit = dynamic_cast<CEditUI*>(FindControl(pt));
  return edit && edit->IsEnabled();
}

void CPaintManagerUI::SetHot(CControlUI* control, Point pt) {
  if (control == m_pEventHover) return;
  std::vector<CControlUI*> oldChain, newChain;
  for (CControlUI* c = m_pEventHover; c; c = c->GetParent()) oldChain.push_back(c);
  for (CControlUI* c = control; c; c = c->GetParent()) newChain.push_back(c);
  // Set before the events are sent, so handlers already see the new hover.
  m_pEventHover = control;
  // Shared ancestors get no events. Leave goes innermost first; enter goes outermost first.
  // Example: moving from button B to label L inside panel P sends leave to B and enter to L, while
  // P gets nothing.
  for (CControlUI* c : oldChain) {
    if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) continue;
    if (c->GetManager() != this) continue;
    TEventUI event;
    event.Type = EventType::kMouseLeave;
    event.pSender = c;
    event.ptMouse = pt;
    event.dwTimestamp = Now();
    c->DoEvent(event);
  }
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    CControlUI* c = *it;
    if (std::find(oldChain.begin(), oldChain.end(), c) != oldChain.end()) continue;
    if (c->GetManager() != this) continue;
    TEventUI event;
    event.Type = EventType::kMouseEnter;
    event.pSender = c;
    event.ptMouse = pt;
    event.dwTimestamp = Now();
    c->DoEvent(event);
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Every handled message answers 0.
  lRes = 0;
  switch (uMsg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
      BeginEvent();
      HandleMouse(uMsg, wParam, lParam);
      EndEvent();
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      BeginEvent();
      HandleKey(uMsg, wParam, lParam);
      EndEvent();
      return true;
    case WM_SIZE:
      // A minimize is ignored, so the tree keeps its last laid-out size. The low and high words
      // give width and height from 0 to 65535.
      if (wParam != SIZE_MINIMIZED) SetClientSize({LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))});
      return true;
    case WM_KILLFOCUS:
      // The pressed control gets a button-up at (-1,-1) so it can end its pressed state. The
      // capture is cleared first so the release is sent only once.
      if (m_pEventClick) {
        CControlUI* captured = m_pEventClick;
        m_pEventClick = nullptr;
        TEventUI event;
        event.Type = EventType::kButtonUp;
        event.pSender = captured;
        event.ptMouse = {-1, -1};
        BeginEvent();
        captured->DoEvent(event);
        EndEvent();
      }
      return true;
    default:
      return false;
  }
}

void CPaintManagerUI::HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Layout is brought up to date so hit testing uses current positions.
  UpdateLayout();
  Point pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  m_ptLastMouse = pt;
  TEventUI event;
  event.ptMouse = pt;
  event.dwTimestamp = Now();
  event.wKeyState = KeyStateFromMouse(wParam) | (GetKeyboardModifiers() & kModAlt);
  auto deliver = [&](CControlUI* target, EventType type) {
    // Drops targets that are null or were detached by an earlier handler.
    if (!target || target->GetManager() != this) return;
    event.Type = type;
    event.pSender = target;
    target->DoEvent(event);
  };
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      // While the left button is held, moves go to the pressed control and hover does not change.
      if (m_pEventClick) {
        deliver(m_pEventClick, EventType::kMouseMove);
      } else {
        CControlUI* hit = FindControl(pt);
        SetHot(hit, pt);
        deliver(hit, EventType::kMouseMove);
      }
      break;
    }
    case WM_MOUSELEAVE:
      // Ignored while the button is held.
      if (!m_pEventClick) SetHot(nullptr, pt);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      CControlUI* hit = FindControl(pt);
      SetHot(hit, pt);
      // Focus goes to the nearest focusable, keyboard-enabled, enabled control from the hit
      // upward. A left press on nothing focusable clears the focus; a right press only moves it
      // and never clears it.
      if (uMsg != WM_RBUTTONDOWN || hit) {
        CControlUI* focus = nullptr;
        for (CControlUI* c = hit; c; c = c->GetParent())
          if (c->IsFocusable() && c->IsKeyboardEnabled() && c->IsEnabled()) {
            focus = c;
            break;
          }
        if (focus != m_pFocus && (focus || uMsg != WM_RBUTTONDOWN)) SetFocus(focus);
      }
      // Rechecked because focus handlers may have detached the hit control.
      if (!hit || hit->GetManager() != this) break;
      if (uMsg == WM_RBUTTONDOWN) {
        deliver(hit, EventType::kRButtonDown);
      } else {
        // Left presses and double-clicks capture the mouse; right presses do not.
        m_pEventClick = hit;
        deliver(hit, uMsg == WM_LBUTTONDOWN ? EventType::kButtonDown : EventType::kDblClick);
      }
      break;
    }
    case WM_LBUTTONUP: {
      // The release goes to the pressed control even if the pointer has left it. Hover is
      // recomputed afterwards, since moves did not update it during the press.
      CControlUI* target = m_pEventClick ? m_pEventClick : FindControl(pt);
      m_pEventClick = nullptr;
      deliver(target, EventType::kButtonUp);
      CControlUI* hit = FindControl(pt);
      SetHot(hit, pt);
      break;
    }
    case WM_RBUTTONUP: {
      CControlUI* hit = FindControl(pt);
      // The control under the pointer at release gets both events, whatever got the right press.
      deliver(hit, EventType::kRButtonUp);
      deliver(hit, EventType::kContextMenu);
      break;
    }
    case WM_MOUSEWHEEL: {
      CControlUI* hit = FindControl(pt);
      // The high word is sign-extended through short, so a backward notch such as -120 stays
      // negative.
      event.wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(static_cast<short>(HIWORD(wParam))));
      deliver(hit, EventType::kScrollWheel);
      break;
    }
    default:
      break;
  }
}

void CPaintManagerUI::HandleKey(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  UpdateLayout();
  UINT mods = GetKeyboardModifiers();
  // Only Tab key-down moves focus, with Shift reversing the order; Tab's key-up and character
  // still reach the focused control.
  if (uMsg == WM_KEYDOWN && wParam == VK_TAB && !FocusWantsKeys()) {
    SetNextTabControl((mods & kModShift) == 0);
    return;
  }
  CControlUI* target = m_pFocus;
  // Without focus, keys are dropped.
  if (!target) return;
  TEventUI event;
  event.Type = uMsg == WM_KEYDOWN ? EventType::kKeyDown : uMsg == WM_KEYUP ? EventType::kKeyUp : EventType::kChar;
  event.pSender = target;
  event.chKey = static_cast<char16_t>(wParam);
  event.wKeyState = mods;
  event.wParam = wParam;
  event.dwTimestamp = Now();
  event.ptMouse = m_ptLastMouse;
  target->DoEvent(event);
}

// ---- Layout and painting ----

void CPaintManagerUI::NeedUpdate() {
  // Ignored during layout, so SetPos calls inside UpdateLayout do not re-dirty it.
  if (m_bInLayout) return;
  m_bUpdateNeeded = true;
  Invalidate();
}

void CPaintManagerUI::UpdateLayout() {
  if (!m_bUpdateNeeded || m_bInLayout || !m_pRoot) return;
  m_bInLayout = true;
  m_bUpdateNeeded = false;
  Rect rc{0, 0, m_szClient.cx, m_szClient.cy};
  // A floating root takes its fixed position and size instead of the client area.
  if (m_pRoot->IsFloat()) {
    const Rect& pos = m_pRoot->GetFixedXY();
    rc = {pos.left, pos.top, pos.left + m_pRoot->GetFixedWidth(), pos.top + m_pRoot->GetFixedHeight()};
  }
  m_pRoot->SetPos(rc);
  m_bInLayout = false;
  if (!m_bPainting) {
    SyncNativeViews();
  } else if (!m_bNativeSyncPosted && m_pWindow) {
    m_bNativeSyncPosted = true;
    HWND h = m_pWindow->GetHWND();
    PostToUiThread([h] {
      CWindowWnd* w = CWindowWnd::FromHandle(h);
      if (CPaintManagerUI* pm = w ? w->GetPaintManager() : nullptr) pm->SyncNativeViews();
    });
  }
  Invalidate();
}

void CPaintManagerUI::SyncNativeViews() {
  // Cleared first so a later layout can post again.
  m_bNativeSyncPosted = false;
  if (!m_pRoot || m_bPainting) return;
  // Browsers are collected before syncing, so syncing cannot disturb the traversal.
  std::vector<CWebBrowserUI*> browsers;
  m_pRoot->FindControlIf([&](CControlUI* c) {
    if (auto* b = dynamic_cast<CWebBrowserUI*>(c)) browsers.push_back(b);
    return false;
  });
  for (CWebBrowserUI* b : browsers) b->SyncNativeView();
}

void CPaintManagerUI::Invalidate(const Rect& rc) {
  if (!m_pWindow) return;
  // No-op until a window with a native window is attached.
  if (NativeWindow* native = m_pWindow->GetNativeWindow()) native->Invalidate(rc);
}

void CPaintManagerUI::Invalidate() { Invalidate(Rect{0, 0, m_szClient.cx, m_szClient.cy}); }

void CPaintManagerUI::Render(PaintList& list, Rect clip) {
  // Set before UpdateLayout so a layout run here defers its native sync.
  m_bPainting = true;
  UpdateLayout();
  list.fonts = m_pResources->Fonts();
  list.background = m_pResources->WindowColor();
  list.ops.clear();
  // An empty clip means the whole client area.
  if (clip.IsEmpty()) clip = {0, 0, m_szClient.cx, m_szClient.cy};
  if (m_pRoot) m_pRoot->DoPaint(list, clip);
  m_bPainting = false;
}

Color CPaintManagerUI::GetDefaultTextColor() const { return m_pResources->TextColor(); }
Color CPaintManagerUI::GetDefaultDisabledColor() const { return m_pResources->DisabledTextColor(); }

std::u16string CPaintManagerUI::ResolveImage(std::u16string_view file) const {
  // Empty names and names over 1024 characters resolve to empty and are not cached.
  if (file.empty() || file.size() > 1024) return {};
  auto cached = m_imageCache.find(file);
  if (cached != m_imageCache.end()) return cached->second;
  std::u16string norm = NormalizeSeparators(file);
  std::vector<std::u16string> candidates;
  // Candidates in order: an absolute path as is; otherwise resource path, instance path, then
  // resource path plus the part after the first slash.
  if (IsAbsolutePath(norm)) {
    candidates.push_back(norm);
  } else {
    candidates.push_back(m_sResourcePath + norm);
    candidates.push_back(GetInstancePath() + norm);
    // "Skins/x.png" written relative to the executable, with the skin folder given again.
    std::size_t slash = norm.find(u'/');
    // Example: "Skins/x.png" with resource path "C:/app/Skins/" gives "C:/app/Skins/x.png".
    if (slash != std::u16string::npos) candidates.push_back(m_sResourcePath + norm.substr(slash + 1));
  }
  std::u16string found;
  for (auto& c : candidates) {
    found = FindExisting(c);
    if (!found.empty()) break;
  }
  // Misses are cached too, keyed by the name as given; past 4096 entries the whole cache is
  // dropped.
  if (m_imageCache.size() > 4096) m_imageCache.clear();
  m_imageCache.emplace(std::u16string(file), found);
  return found;
}

// ---- Tree bookkeeping ----

void CPaintManagerUI::ControlAttached(CControlUI* control) {
  // An option joins its group before the observer hears of it and before DoInit runs.
  if (auto* option = dynamic_cast<COptionUI*>(control))
    if (!option->GetGroup().empty()) AddOptionGroup(option->GetGroup(), option);
  if (m_pObserver) m_pObserver->ControlAdded(control);
  control->DoInit();
  NeedUpdate();
}

void CPaintManagerUI::ControlDetached(CControlUI* control) {
  // Visits every descendant, since the callback returns false.
  auto forget = [&](CControlUI* c) {
    KillTimer(c);
    if (auto* option = dynamic_cast<COptionUI*>(c))
      if (!option->GetGroup().empty()) RemoveOptionGroup(option->GetGroup(), option);
    // Focus, hover and capture must not point into a removed subtree.
    if (c == m_pFocus) {
      m_pFocus = nullptr;
      if (m_pObserver) m_pObserver->FocusChanged(nullptr);
    }
    if (c == m_pEventHover) m_pEventHover = nullptr;
    if (c == m_pEventClick) m_pEventClick = nullptr;
    if (m_pObserver) m_pObserver->ControlRemoved(c);
    return false;
  };
  control->FindControlIf(forget);
  // A control being destroyed no longer reaches its subclass parts; make
  // sure its own entries are gone whatever its type was.
  forget(control);
  NeedUpdate();
}

void CPaintManagerUI::ReapObject(CControlUI* control) {
  // Deleted later by FlushReaped; null is ignored.
  if (control) m_reaped.push_back(control);
}

void CPaintManagerUI::EndDispatch() {
  if (m_iDispatchDepth > 0) --m_iDispatchDepth;
  // Only the outermost dispatch frees reaped controls, runs a pending layout and handles a destroy
  // request.
  if (m_iDispatchDepth == 0) {
    FlushReaped();
    if (m_bUpdateNeeded) UpdateLayout();
    if (m_pWindow && m_pWindow->TakeDestroyRequest()) {
      // The window was to be destroyed while its own code was running.
      HWND h = m_pWindow->GetHWND();
      // Posted and looked up by handle, so nothing happens if the window is already gone.
      PostToUiThread([h] {
        if (CWindowWnd* w = CWindowWnd::FromHandle(h)) w->DestroyWindow();
      });
    }
  }
}

void CPaintManagerUI::EndEvent() {
  if (m_iEventDepth > 0) --m_iEventDepth;
  EndDispatch();
}

void CPaintManagerUI::FlushReaped() {
  // Loops because deleting a control can reap more controls.
  while (!m_reaped.empty()) {
    std::vector<CControlUI*> dead;
    dead.swap(m_reaped);
    for (CControlUI* c : dead) delete c;
  }
}

void CPaintManagerUI::ControlChanged(CControlUI* control) {
  if (m_pObserver) m_pObserver->ControlChanged(control);
}

void CPaintManagerUI::DestroyTree() {
  if (!m_pRoot) return;
  CControlUI* root = m_pRoot;
  // Bookkeeping runs while the tree is still attached, so its timers, groups and pointers are
  // cleared.
  ControlDetached(root);
  m_pRoot = nullptr;
  root->SetManager(nullptr, nullptr);
  // During dispatch the root is reaped, not deleted, since code on the stack may still use it.
  if (IsDispatching()) ReapObject(root);
  else delete root;
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
}

}  // namespace tk
