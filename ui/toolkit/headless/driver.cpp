/*
 * Drives headless windows as a user would. Each action finds a control, computes the centre of its
 * visible part, checks that a press there reaches it, and then sends mouse or key messages to the
 * window's event sink by handle, running posted work after each one. Handles are checked again
 * before every message, because an earlier message may have destroyed the window or its object.
 */
#include "ui/toolkit/headless/driver.h"

#include <algorithm>

#include "ui/toolkit/combo.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/platform.h"

namespace tk::headless {

// The cast to a reference throws std::bad_cast when the installed platform is not the headless
// one.
Driver::Driver() : m_platform(dynamic_cast<HeadlessPlatform&>(CurrentPlatform())) {}

CWindowWnd* Driver::FindWindow(std::u16string_view className) const {
  auto windows = m_platform.Windows();
  // Scans from the end of Windows(), so the last-listed matching window wins.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    CWindowWnd* w = CWindowWnd::FromHandle((*it)->Handle());
    if (w && w->GetWindowClassName() == className) return w;
  }
  return nullptr;
}

void Driver::DestroyAllWindows(const std::function<void(CWindowWnd*)>& before) {
  // Destroying a window destroys the windows it owns: the list is read
  // again after each, never kept across a destroy.
  for (bool destroyed = true; destroyed;) {
    // Each pass destroys one window and restarts. The loop ends when a full pass finds nothing
    // live, and handles without a live object are skipped.
    destroyed = false;
    for (HeadlessWindow* native : m_platform.Windows()) {
      CWindowWnd* w = CWindowWnd::FromHandle(native->Handle());
      if (w == nullptr || !w->IsWindow()) continue;
      if (before) before(w);
      w->DestroyWindow();
      destroyed = true;
      break;
    }
  }
}

CControlUI* Driver::Find(CWindowWnd* window, std::u16string_view name) {
  if (!window || !window->GetPaintManager()) return nullptr;
  return window->GetPaintManager()->FindControl(name);
}

bool Driver::ClickPoint(CWindowWnd* window, CControlUI* control, Point* pt) {
  if (!window || !control || !window->GetPaintManager()) return false;
  CPaintManagerUI* pm = window->GetPaintManager();
  // The layout is updated first so that GetPos and the client rectangles are current.
  pm->UpdateLayout();
  if (control->GetManager() != pm || !control->IsShown()) return false;
  // The part of the control that its ancestors leave visible.
  Rect visible = control->GetPos();
  for (CControlUI* p = control->GetParent(); p; p = p->GetParent())
    if (CContainerUI* c = p->AsContainer()) visible = visible.Intersect(c->GetClientRect());
  Size client = pm->GetClientSize();
  visible = visible.Intersect({0, 0, client.cx, client.cy});
  if (visible.IsEmpty()) return false;
  *pt = visible.Center();
  return true;
}

void Driver::Mouse(HWND hwnd, UINT message, Point pt, UINT keys, int wheel) {
  // By handle: an action may close the window, or delete its object.
  HeadlessWindow* hw = CWindowWnd::FromHandle(hwnd) ? m_platform.Window(hwnd) : nullptr;
  if (!hw || !hw->Events()) return;
  hw->Events()->OnMouse(message, pt, keys, wheel);
  // Work posted by the message runs before the next message is sent.
  m_platform.RunPending();
}

bool Driver::Click(CWindowWnd* window, std::u16string_view name) { return Click(window, Find(window, name)); }

bool Driver::PressPoint(CWindowWnd* window, CControlUI* control, Point* pt) {
  if (!ClickPoint(window, control, pt)) return false;
  CControlUI* hit = window->GetPaintManager()->FindControl(*pt);
  bool reaches = false;
  // True when the hit control is the target or one of its descendants, so a control lying above
  // the target fails the check.
  for (CControlUI* c = hit; c; c = c->GetParent())
    if (c == control) reaches = true;
  return reaches && control->IsEnabled();
}

bool Driver::Click(CWindowWnd* window, CControlUI* control) {
  Point pt;
  if (!PressPoint(window, control, &pt)) return false;
  HWND h = window->GetHWND();
  Mouse(h, WM_MOUSEMOVE, pt);
  Mouse(h, WM_LBUTTONDOWN, pt, MK_LBUTTON);
  Mouse(h, WM_LBUTTONUP, pt);
  return true;
}

bool Driver::DoubleClick(CWindowWnd* window, std::u16string_view name) {
  return DoubleClick(window, Find(window, name));
}

bool Driver::DoubleClick(CWindowWnd* window, CControlUI* control) {
  Point pt;
  if (!PressPoint(window, control, &pt)) return false;
  DoubleClickAt(window, pt);
  return true;
}

bool Driver::RightClick(CWindowWnd* window, std::u16string_view name) {
  Point pt;
  // Only ClickPoint is used here, with no hit or enabled check, unlike Click.
  if (!ClickPoint(window, Find(window, name), &pt)) return false;
  HWND h = window->GetHWND();
  Mouse(h, WM_RBUTTONDOWN, pt, MK_RBUTTON);
  Mouse(h, WM_RBUTTONUP, pt);
  return true;
}

void Driver::ClickAt(CWindowWnd* window, Point pt) {
  HWND h = window->GetHWND();
  Mouse(h, WM_MOUSEMOVE, pt);
  Mouse(h, WM_LBUTTONDOWN, pt, MK_LBUTTON);
  Mouse(h, WM_LBUTTONUP, pt);
}

void Driver::DoubleClickAt(CWindowWnd* window, Point pt) {
  HWND h = window->GetHWND();
  Mouse(h, WM_MOUSEMOVE, pt);
  Mouse(h, WM_LBUTTONDOWN, pt, MK_LBUTTON);
  Mouse(h, WM_LBUTTONUP, pt);
  Mouse(h, WM_LBUTTONDBLCLK, pt, MK_LBUTTON);
  Mouse(h, WM_LBUTTONUP, pt);
}

bool Driver::Wheel(CWindowWnd* window, std::u16string_view name, int notches) {
  Point pt;
  if (!ClickPoint(window, Find(window, name), &pt)) return false;
  HWND h = window->GetHWND();
  Mouse(h, WM_MOUSEMOVE, pt);
  // 120 per notch, so 2 notches send 240.
  Mouse(h, WM_MOUSEWHEEL, pt, 0, notches * 120);
  return true;
}

void Driver::DoubleClickCaption(CWindowWnd* window) {
  CPaintManagerUI* pm = window->GetPaintManager();
  // Used when there is no paint manager.
  Point pt{4, 4};
  if (pm) {
    const Rect& cap = pm->GetCaptionRect();
    pt = {cap.left + 2, cap.top + 2};
    // A point of the caption not covered by a control that takes input.
    Size client = pm->GetClientSize();
    // Scans the row cap.top+2 every 4 pixels, from cap.left+1 up to the client width less
    // cap.right. The first caption point wins, and otherwise cap.left+2 is used.
    for (int x = cap.left + 1; x < client.cx - cap.right; x += 4)
      if (pm->IsCaptionPoint({x, cap.top + 2})) {
        pt = {x, cap.top + 2};
        break;
      }
  }
  Mouse(window->GetHWND(), WM_NCLBUTTONDBLCLK, pt, MK_LBUTTON);
}

bool Driver::SelectItem(CWindowWnd* window, std::u16string_view name, int index) {
  CControlUI* control = Find(window, name);
  if (auto* list = dynamic_cast<CListUI*>(control)) {
    CControlUI* item = list->GetItemAt(index);
    if (!item) return false;
    // Scrolls the item into view first, so that ClickPoint finds a visible part of it.
    list->EnsureVisible(index);
    return Click(window, item);
  }
  if (auto* combo = dynamic_cast<CComboUI*>(control)) {
    if (index < 0 || index >= combo->GetCount()) return false;
    // Queued before the click that opens the popup, so the popup receives index+1, e.g. index 0
    // queues 1.
    m_platform.QueueMenuAnswer(static_cast<UINT>(index + 1));
    return Click(window, combo);
  }
  return false;
}

bool Driver::Type(CWindowWnd* window, std::u16string_view name, std::u16string_view text) {
  CControlUI* control = Find(window, name);
  HWND h = window->GetHWND();
  if (!Click(window, control)) return false;
  // The window is looked up again before each character, because typing may close it.
  for (char16_t ch : text) {
    CWindowWnd* w = CWindowWnd::FromHandle(h);
    if (!w) return false;
    Char(w, ch);
  }
  return true;
}

void Driver::KeyMessage(HWND hwnd, UINT message, UINT code, UINT mods) {
  // The same handle checks as Mouse, for the same reason.
  HeadlessWindow* hw = CWindowWnd::FromHandle(hwnd) ? m_platform.Window(hwnd) : nullptr;
  if (!hw || !hw->Events()) return;
  hw->Events()->OnKey(message, code, mods);
  m_platform.RunPending();
}

void Driver::Key(CWindowWnd* window, UINT vk, UINT mods) {
  HWND h = window->GetHWND();
  KeyMessage(h, WM_KEYDOWN, vk, mods);
  KeyMessage(h, WM_KEYUP, vk, mods);
}

void Driver::Char(CWindowWnd* window, char16_t ch) { KeyMessage(window->GetHWND(), WM_CHAR, ch, 0); }

void Driver::RequestClose(CWindowWnd* window) {
  HWND h = window->GetHWND();
  HeadlessWindow* hw = CWindowWnd::FromHandle(h) ? m_platform.Window(h) : nullptr;
  if (!hw || !hw->Events()) return;
  hw->Events()->OnCloseRequest();
  m_platform.RunPending();
}

bool Driver::ClickTray(CWindowWnd* owner, UINT id, bool right) {
  // A null owner passes a null handle to the platform.
  return m_platform.ClickTray(owner ? owner->GetHWND() : nullptr, id, right);
}

bool Driver::IsVisible(CWindowWnd* window) { return window && window->IsWindowVisible(); }

Rect Driver::Bounds(CWindowWnd* window) { return window ? window->GetWindowRect() : Rect{}; }

PaintList Driver::Paint(CWindowWnd* window) {
  // A null window, or a handle with no headless window, gives an empty paint list.
  HeadlessWindow* hw = window ? m_platform.Window(window->GetHWND()) : nullptr;
  return hw ? hw->Paint() : PaintList{};
}

}  // namespace tk::headless
