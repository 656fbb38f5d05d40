/*
 * Gives toolkit windows a Win32-like interface on top of a platform backend. CWindowWnd hands out
 * synthetic HWND values, records each live window in a registry, and drives a native window whose
 * callbacks WindowEventsAdapter turns into Win32-style messages. DispatchMessage and SendMessage
 * bracket handling with BeginDispatch and EndDispatch on the paint manager, and the shared flags
 * m_alive and m_objectAlive let callers see that a handler destroyed the window or the object.
 * Destruction closes owned windows newest first, then sends WM_DESTROY and runs FinishDestroy and
 * OnFinalMessage. WindowImplBase adds the paint manager, skin loading on WM_CREATE and the caption
 * buttons.
 */
#include "ui/toolkit/window.h"

#include <cstdio>
#include <map>

#include "storage/text.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/container.h"
#include "ui/toolkit/paths.h"
#include "ui/toolkit/platform.h"
#include "ui/toolkit/shell.h"

namespace tk {

namespace {

// Live windows by handle (user-interface thread only).
std::map<HWND, CWindowWnd*>& Registry() {
  // The map is keyed by handle, and since handles only grow, iterating it lists windows oldest
  // first.
  static std::map<HWND, CWindowWnd*> windows;
  return windows;
}

HWND NewHandle() {
  // The first handle is 0x10010, and each later one is 0x10 larger, so none is null or repeated.
  static std::uintptr_t next = 0x10000;
  next += 0x10;
  return reinterpret_cast<HWND>(next);
}

}  // namespace

// Turns what the backend reports into window messages.
class WindowEventsAdapter : public NativeWindowEvents {
 public:
  explicit WindowEventsAdapter(CWindowWnd* window) : m_window(window) {}

  void OnMouse(UINT message, Point pt, UINT keys, int wheelDelta) override {
    // While input is held, mouse events are dropped before any translation.
    if (m_window->IsInputHeld()) return;
    CPaintManagerUI* pm = m_window->GetPaintManager();
    // A double click on a caption area becomes a non-client double click, which WindowImplBase
    // then ignores.
    if (message == WM_LBUTTONDBLCLK && pm && pm->IsCaptionPoint(pt)) message = WM_NCLBUTTONDBLCLK;
    WPARAM w = keys;
    // The wheel delta is packed as a signed 16-bit value in the high word above the key flags: a
    // delta of -120 becomes 0xFF88 in bits 16 to 31.
    if (message == WM_MOUSEWHEEL) w = (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(wheelDelta))) << 16);
    if (message == WM_NCLBUTTONDBLCLK) w = 2;  // HTCAPTION
    m_window->DispatchMessage(message, w, MAKELPARAM(pt.x, pt.y));
  }

  void OnKey(UINT message, UINT code, UINT mods) override {
    // Modifiers are recorded even while input is held, so they are current for the next key that
    // gets through.
    SetKeyboardModifiers(mods);
    if (m_window->IsInputHeld()) return;
    m_window->DispatchMessage(message, code, 0);
  }

  HitArea OnHitTest(Point pt) override {
    CPaintManagerUI* pm = m_window->GetPaintManager();
    if (!pm) return HitArea::kClient;
    Size client = pm->GetClientSize();
    const Rect& box = pm->GetSizeBox();
    // Resize edges exist only when the window is not maximised and the size box has a non-zero
    // side; corners are tested before edges.
    if (!m_window->IsZoomed() && (box.left || box.top || box.right || box.bottom)) {
      // With a box of 4 on every side and a 400-wide client, x 0 to 3 is the left edge and x 396
      // to 399 the right.
      bool l = pt.x < box.left, r = pt.x >= client.cx - box.right;
      bool t = pt.y < box.top, b = pt.y >= client.cy - box.bottom;
      if (t && l) return HitArea::kTopLeft;
      if (t && r) return HitArea::kTopRight;
      if (b && l) return HitArea::kBottomLeft;
      if (b && r) return HitArea::kBottomRight;
      if (l) return HitArea::kLeft;
      if (r) return HitArea::kRight;
      if (t) return HitArea::kTop;
      if (b) return HitArea::kBottom;
    }
    return pm->IsCaptionPoint(pt) ? HitArea::kCaption : HitArea::kClient;
  }

  CursorKind OnCursor(Point pt) override {
    // The cursor follows the hit test, so resize cursors appear exactly where resize hits are
    // reported; elsewhere, text points get an I-beam.
    switch (OnHitTest(pt)) {
      case HitArea::kLeft:
      case HitArea::kRight: return CursorKind::kSizeWE;
      case HitArea::kTop:
      case HitArea::kBottom: return CursorKind::kSizeNS;
      case HitArea::kTopLeft:
      case HitArea::kBottomRight: return CursorKind::kSizeNWSE;
      case HitArea::kTopRight:
      case HitArea::kBottomLeft: return CursorKind::kSizeNESW;
      default: break;
    }
    CPaintManagerUI* pm = m_window->GetPaintManager();
    return pm && pm->IsTextPoint(pt) ? CursorKind::kIBeam : CursorKind::kArrow;
  }

  std::u16string OnToolTip(Point pt) override {
    CPaintManagerUI* pm = m_window->GetPaintManager();
    return pm ? pm->ToolTipAt(pt) : std::u16string();
  }

  void OnResized(Size client) override {
    // The client size is reported, tagged as maximised or restored from the native state.
    m_window->DispatchMessage(WM_SIZE, m_window->IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                              MAKELPARAM(client.cx, client.cy));
  }

  void OnMoved(Point topLeft) override { m_window->DispatchMessage(WM_MOVE, 0, MAKELPARAM(topLeft.x, topLeft.y)); }

  void OnStateChanged(UINT state) override {
    // A state change reports the outer window size, with the raw state code as wParam.
    Rect rc = m_window->GetWindowRect();
    m_window->DispatchMessage(WM_SIZE, state, MAKELPARAM(rc.Width(), rc.Height()));
  }

  void OnActivate(bool active) override { m_window->DispatchMessage(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0); }

  void OnCloseRequest() override {
    // A close request while input is held is ignored, and the window stays open.
    if (m_window->IsInputHeld()) return;
    m_window->DispatchMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  void OnPaint(PaintList& list, const Rect& dirty) override {
    if (CPaintManagerUI* pm = m_window->GetPaintManager()) pm->Render(list, dirty);
  }

 private:
  CWindowWnd* m_window;
};

// ---------------------------------------------------------------------------

CWindowWnd::CWindowWnd() : m_alive(std::make_shared<bool>(false)) {}

// m_objectAlive is cleared first, so dispatch code still unwinding sees that the object is gone
// and skips EndDispatch.
CWindowWnd::~CWindowWnd() {
  *m_objectAlive = false;
  if (m_hWnd.load()) {
    // Destroyed with its window still open: close it without calling back.
    DestroyOwnedWindows();
    HWND h = m_hWnd.load();
    // The same teardown steps as FinishDestroy follow, but without WM_DESTROY or OnFinalMessage.
    if (CPaintManagerUI* pm = GetPaintManager()) pm->DestroyTree();
    m_native.reset();
    m_events.reset();
    Registry().erase(h);
    m_hWnd = nullptr;
    *m_alive = false;
  }
}

// Null and unknown handles, including those of destroyed windows, give null.
CWindowWnd* CWindowWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& reg = Registry();
  auto it = reg.find(hwnd);
  return it == reg.end() ? nullptr : it->second;
}

HWND CWindowWnd::Create(HWND hwndParent, std::u16string_view pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y,
                        int cx, int cy, HMENU hMenu) {
  (void)hMenu;
  // A second Create on a live window returns the existing handle and changes nothing.
  if (m_hWnd.load()) return m_hWnd.load();
  Platform& platform = CurrentPlatform();
  HWND h = NewHandle();
  // Each window gets a fresh alive flag, so flags still held from an earlier window of the same
  // object stay false.
  m_alive = std::make_shared<bool>(true);
  m_hWnd = h;
  Registry()[h] = this;
  // Only a parent that is a live toolkit window becomes the owner; any other handle gives an
  // unowned window.
  m_hWndOwner = FromHandle(hwndParent) ? hwndParent : nullptr;
  m_dwStyle = dwStyle;
  m_sTitle = pstrName;
  m_uCloseCode = 0;
  m_bClosing = false;

  // A zero or negative size counts like CW_USEDEFAULT, and a default position becomes 0.
  bool defaultSize = cx == CW_USEDEFAULT || cy == CW_USEDEFAULT || cx <= 0 || cy <= 0;
  Size def = DefaultSize();
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  NativeWindowParams params;
  params.hwnd = h;
  params.owner = m_hWndOwner;
  params.className = GetWindowClassName();
  params.title = std::u16string(pstrName);
  params.style = dwStyle;
  params.exStyle = dwExStyle;
  // DefaultSize is asked for again after WM_CREATE, when handling that message may have given it
  // another answer.
  params.bounds = {x, y, x + (cx == CW_USEDEFAULT || cx <= 0 ? def.cx : cx),
                   y + (cy == CW_USEDEFAULT || cy <= 0 ? def.cy : cy)};
  m_events = std::make_unique<WindowEventsAdapter>(this);
  m_native = platform.CreateNativeWindow(params, m_events.get());
  // When the backend cannot make a window, the registration is undone and Create returns null.
  if (!m_native) {
    Registry().erase(h);
    m_hWnd = nullptr;
    *m_alive = false;
    m_events.reset();
    return nullptr;
  }
  // The local copy lets Create see that WM_CREATE destroyed the window, which sets the shared flag
  // false, and stop there.
  auto alive = m_alive;
  SendMessage(WM_CREATE, 0, 0);
  if (!*alive) return nullptr;
  if (defaultSize) {
    Size size = DefaultSize();
    Rect rc = m_native->GetBounds();
    // Only a defaulted dimension is replaced; an explicit width or height keeps what the backend
    // gave.
    int w = (cx == CW_USEDEFAULT || cx <= 0) ? size.cx : rc.Width();
    int hgt = (cy == CW_USEDEFAULT || cy <= 0) ? size.cy : rc.Height();
    MoveWindow(rc.left, rc.top, w, hgt);
  }
  if (CPaintManagerUI* pm = GetPaintManager()) {
    // Minimum and maximum sizes are read after WM_CREATE, so values set while handling it take
    // effect.
    Size mn = pm->GetMinInfo(), mx = pm->GetMaxInfo();
    m_native->SetMinMaxSize(mn, mx);
  }
  // Windows without WS_VISIBLE stay hidden until ShowWindow.
  if (dwStyle & WS_VISIBLE) m_native->Show(SW_SHOWNORMAL);
  return m_hWnd.load();
}

void CWindowWnd::Close(UINT nRet) {
  // Close is posted rather than run, so the calling handler finishes before WM_CLOSE destroys
  // anything; a call during destruction is ignored.
  if (!m_hWnd.load() || m_bClosing) return;
  PostMessage(WM_CLOSE, nRet, 0);
}

std::vector<HWND> CWindowWnd::GetOwnedWindows() const {
  std::vector<HWND> owned;
  HWND self = m_hWnd.load();
  if (!self) return owned;
  // Handles grow with each window, so the registry is in creation order.
  for (const auto& [h, w] : Registry())
    if (w->m_hWndOwner == self) owned.push_back(h);
  return owned;
}

void CWindowWnd::DestroyOwnedWindows() {
  // Newest first, the way a stack of dialogs closes.
  std::vector<HWND> owned = GetOwnedWindows();
  // Each handle is looked up again, because destroying one window can already have destroyed
  // others in the list.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (CWindowWnd* w = FromHandle(*it)) w->DestroyForOwner();
}

void CWindowWnd::DestroyForOwner() {
  // m_bOwnerGone makes this run only once, and from then on it stops SendMessage, DispatchMessage
  // and PostCall for this window.
  if (m_bOwnerGone || !m_hWnd.load()) return;
  m_bOwnerGone = true;
  DestroyOwnedWindows();
  CPaintManagerUI* pm = GetPaintManager();
  // Timers stop at once, even when destruction has to wait, so none fires into a window whose
  // owner is gone.
  if (pm) pm->RemoveAllTimers();
  if (pm && pm->IsDispatching()) {
    // Its own code is on the stack (a handler, perhaps waiting in a message
    // box): the window disappears now and is destroyed once that returns.
    if (m_native) m_native->Show(SW_HIDE);
    m_bDestroyPending = true;
    return;
  }
  DestroyWindow();
}

void CWindowWnd::DestroyWindow() {
  HWND h = m_hWnd.load();
  // m_bClosing stops re-entry: a destroy started from inside WM_DESTROY returns here.
  if (!h || m_bClosing) return;
  // What the window owns goes first, even when the window itself has to
  // wait for its handlers: an owned window must never outlive the reason
  // it was opened for.
  DestroyOwnedWindows();
  // This is checked again because destroying owned windows can run code that destroys or closes
  // this one.
  if (!m_hWnd.load() || m_bClosing) return;
  CPaintManagerUI* pm = GetPaintManager();
  if (pm && pm->IsHandlingEvent()) {
    // Controls of this window are still on the stack: the paint manager
    // destroys the window once their handling is over.
    m_bDestroyPending = true;
    return;
  }
  m_bClosing = true;
  auto alive = m_alive;
  HandleMessage(WM_DESTROY, 0, 0);
  // If a WM_DESTROY handler already finished destruction, the shared flag is false and
  // FinishDestroy is not run twice.
  if (!*alive) return;
  FinishDestroy();
}

void CWindowWnd::FinishDestroy() {
  HWND h = m_hWnd.load();
  if (CPaintManagerUI* pm = GetPaintManager()) {
    pm->DestroyTree();
    pm->RemoveAllTimers();
  }
  m_native.reset();
  m_events.reset();
  Registry().erase(h);
  // The handle and flags are cleared before OnFinalMessage, so a subclass may delete the object
  // there and nothing here touches it afterwards.
  m_hWnd = nullptr;
  *m_alive = false;
  m_bClosing = false;
  OnFinalMessage(h);  // may delete this
}

void CWindowWnd::ShowWindow(int nCmdShow) {
  if (m_native) m_native->Show(nCmdShow);
}

void CWindowWnd::CenterWindow() {
  if (!m_native) return;
  Rect rc = m_native->GetBounds();
  Rect area = CurrentPlatform().WorkArea();
  Rect work = area;
  if (CWindowWnd* owner = FromHandle(m_hWndOwner))
    if (owner->IsWindowVisible() && !owner->IsIconic()) area = owner->GetWindowRect();
  // The window is centred on a visible, unminimised owner, otherwise on the work area.
  int x = area.left + (area.Width() - rc.Width()) / 2;
  int y = area.top + (area.Height() - rc.Height()) / 2;
  // The result is then pushed back inside the work area: a 300-wide window centred on an owner at
  // x 0 to 200 would start at -50 and moves to work.left; a window wider than the work area also
  // ends at its left edge.
  x = std::max(work.left, std::min(x, work.right - rc.Width()));
  y = std::max(work.top, std::min(y, work.bottom - rc.Height()));
  m_native->SetBounds({x, y, x + rc.Width(), y + rc.Height()});
}

void CWindowWnd::SetWindowTitle(std::u16string_view title) {
  if (m_native) m_native->SetTitle(title);
  m_sTitle = title;
}

std::u16string CWindowWnd::GetWindowTitle() const { return m_sTitle; }

Rect CWindowWnd::GetWindowRect() const { return m_native ? m_native->GetBounds() : Rect{}; }

void CWindowWnd::MoveWindow(int x, int y, int cx, int cy) {
  if (!m_native) return;
  Rect rc = m_native->GetBounds();
  // A zero or negative width or height keeps the current one.
  int w = cx > 0 ? cx : rc.Width();
  int h = cy > 0 ? cy : rc.Height();
  m_native->SetBounds({x, y, x + w, y + h});
}

void CWindowWnd::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
  if (!m_native) return;
  Rect rc = m_native->GetBounds();
  if (flags & SWP_NOMOVE) {
    x = rc.left;
    y = rc.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = rc.Width();
    cy = rc.Height();
  }
  // Without SWP_NOSIZE, the given cx and cy are used as they are, zero included, unlike
  // MoveWindow.
  m_native->SetBounds({x, y, x + cx, y + cy});
  if (flags & SWP_SHOWWINDOW) m_native->Show(SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) m_native->Show(SW_HIDE);
}

void CWindowWnd::SetForeground() {
  if (m_native) m_native->SetForeground();
}

bool CWindowWnd::IsIconic() const { return m_native && m_native->IsMinimized(); }
bool CWindowWnd::IsZoomed() const { return m_native && m_native->IsMaximized(); }
bool CWindowWnd::IsWindowVisible() const { return m_native && m_native->IsVisible(); }

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // After the owner is gone only WM_DESTROY gets through; before Create or after destruction
  // nothing does, and 0 is returned.
  if (!m_hWnd.load() || (m_bOwnerGone && uMsg != WM_DESTROY)) return 0;
  // Only the object flag is checked afterwards: when the handler deleted this object, EndDispatch
  // is skipped.
  auto alive = m_objectAlive;
  CPaintManagerUI* pm = GetPaintManager();
  if (pm) pm->BeginDispatch();
  LRESULT r = HandleMessage(uMsg, wParam, lParam);
  if (*alive && pm) pm->EndDispatch();
  return r;
}

void CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  tk::PostMessage(m_hWnd.load(), uMsg, wParam, lParam);
}

void CWindowWnd::PostCall(std::function<void()> fn) {
  // The window is captured by handle and looked up again when the call runs, so a window destroyed
  // in between drops the call.
  HWND h = m_hWnd.load();
  if (!h || !fn) return;
  PostToUiThread([h, fn = std::move(fn)] {
    CWindowWnd* w = FromHandle(h);
    if (!w || w->m_bOwnerGone) return;
    auto alive = w->m_objectAlive;
    CPaintManagerUI* pm = w->GetPaintManager();
    if (pm) pm->BeginDispatch();
    fn();
    if (*alive && pm) pm->EndDispatch();
  });
}

LRESULT CWindowWnd::DispatchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd.load() || m_bOwnerGone) return 0;
  // m_alive shows whether filtering destroyed the window; m_objectAlive shows whether the object
  // still exists when the dispatch ends.
  auto alive = m_alive;
  auto objectAlive = m_objectAlive;
  CPaintManagerUI* pm = GetPaintManager();
  if (pm) pm->BeginDispatch();
  LRESULT lRes = 0;
  // A filter that handles the message, or destroys the window while filtering, stops it here.
  if (!FilterMessage(uMsg, wParam, lParam, lRes) && *alive) {
    bool keyboard = uMsg == WM_KEYDOWN || uMsg == WM_KEYUP || uMsg == WM_CHAR;
    // Key messages go to a focused control that wants keys; otherwise, and for all other messages,
    // HandleMessage runs.
    if (!(keyboard && RouteToFocusedControl(uMsg, wParam, lParam))) lRes = HandleMessage(uMsg, wParam, lParam);
  }
  if (*objectAlive && pm) pm->EndDispatch();
  return lRes;
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (uMsg) {
    case WM_CLOSE:
      // The code in wParam is kept as the close result before destruction starts.
      m_uCloseCode = static_cast<UINT>(wParam);
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off as in Win32, so a command with those
      // bits set still matches.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        // Closing from the system command is posted with IDCANCEL as the result, rather than
        // destroying at once.
        case SC_CLOSE: PostMessage(WM_CLOSE, IDCANCEL, 0); break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

void CWindowWnd::OnFinalMessage(HWND hWnd) { (void)hWnd; }

// The base class filters nothing and routes no keys, so every message reaches HandleMessage.
bool CWindowWnd::FilterMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool CWindowWnd::RouteToFocusedControl(UINT, WPARAM, LPARAM) { return false; }

// ---------------------------------------------------------------------------

WindowImplBase::WindowImplBase() = default;

// The teardown runs here, while the m_PaintManager member still exists; the handle is then null,
// so the base destructor only clears m_objectAlive.
WindowImplBase::~WindowImplBase() {
  if (GetHWND()) {
    DestroyOwnedWindows();
    HWND h = GetHWND();
    m_PaintManager.DestroyTree();
    m_PaintManager.RemoveAllTimers();
    m_native.reset();
    m_events.reset();
    Registry().erase(h);
    m_hWnd = nullptr;
    *m_alive = false;
  }
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  // Only click notifications are handled, and they are passed to OnClick.
  if (msg.sType == kNotifyClick) OnClick(msg);
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  (void)lParam;
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) bHandled = true;  // Escape never closes a window
  return 0;
}

CControlUI* WindowImplBase::CreateControl(std::u16string_view pstrClass) {
  (void)pstrClass;
  return nullptr;
}

const char16_t* WindowImplBase::GetItemText(CControlUI* pList, int iItem, int iSubItem) {
  (void)pList;
  (void)iItem;
  (void)iSubItem;
  return nullptr;
}

bool WindowImplBase::HandleSizeButton(std::u16string_view name) {
  CControlUI* maxButton = m_PaintManager.FindControl(u"maxbtn");
  CControlUI* restoreButton = m_PaintManager.FindControl(u"restorebtn");
  bool maximise = name == u"maxbtn";
  if (name == u"minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return true;
  }
  // Names other than the three caption buttons are left to the caller.
  if (!maximise && name != u"restorebtn") return false;
  SendMessage(WM_SYSCOMMAND, maximise ? SC_MAXIMIZE : SC_RESTORE, 0);
  // After maximising, the max button hides and the restore button shows, and the other way round
  // after restoring; either button may be absent.
  if (maxButton != nullptr) maxButton->SetVisible(!maximise);
  if (restoreButton != nullptr) restoreButton->SetVisible(maximise);
  return true;
}

Size WindowImplBase::DefaultSize() const {
  Size s = m_PaintManager.GetInitSize();
  // A skin size with a zero side falls back to 400 by 300.
  if (s.cx > 0 && s.cy > 0) return s;
  return {400, 300};
}

bool WindowImplBase::FilterMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  return m_PaintManager.PreMessageHandler(uMsg, wParam, lParam, lRes);
}

bool WindowImplBase::RouteToFocusedControl(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // When the focused control wants keys, it gets them through the paint manager, and the message
  // counts as handled whatever the result.
  if (!m_PaintManager.FocusWantsKeys()) return false;
  LRESULT r;
  m_PaintManager.MessageHandler(uMsg, wParam, lParam, r);
  return true;
}

LRESULT WindowImplBase::OnCreate() {
  // The paint manager is bound to this window, its notifiers and its message filters before the
  // skin is built below.
  m_PaintManager.Init(this);
  m_PaintManager.AddNotifier(this);
  m_PaintManager.AddMessageFilter(this);
  std::u16string folder = NormalizeSeparators(GetSkinFolder());
  // A relative skin folder is taken from the program's install path; FindExisting's result is used
  // when it is not empty, otherwise the built path.
  if (!IsAbsolutePath(folder)) folder = CPaintManagerUI::GetInstancePath() + folder;
  std::u16string found = FindExisting(folder);
  m_PaintManager.SetResourcePath(found.empty() ? folder : found);
  Rect rc = GetWindowRect();
  // The client size is set before building, so layout starts from the window's current bounds.
  m_PaintManager.SetClientSize({rc.Width(), rc.Height()});
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile(), &m_PaintManager, this);
  if (!root) {
    m_sSkinError = builder.GetLastError();
    std::fprintf(stderr, "toolkit: %s: %s\n", qv::ToUtf8(GetWindowClassName()).c_str(),
                 qv::ToUtf8(m_sSkinError).c_str());
    // A skin that fails to load leaves an empty vertical layout, so the window still opens, and
    // the error is kept in m_sSkinError.
    root = new CVerticalLayoutUI;
  }
  m_PaintManager.AttachDialog(root);
  InitWindow();
  return 0;
}

void WindowImplBase::OnCloseRequest() {
  CControlUI* close = m_PaintManager.FindControl(u"closebtn");
  // A visible, enabled close button is activated as if it were clicked, so its handler decides;
  // otherwise the window closes with IDCANCEL.
  if (close && dynamic_cast<CButtonUI*>(close) && close->IsShown() && close->IsEnabled()) {
    close->Activate();
    return;
  }
  Close(IDCANCEL);
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_NCLBUTTONDBLCLK:
      return 0;  // a double click on the caption does nothing
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        OnCloseRequest();
        return 0;
      }
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    case WM_CLOSE:
    case WM_DESTROY:
      // Close and destroy messages skip the paint manager and go straight to the base handling.
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    default: {
      LRESULT r = 0;
      // Other messages go to the paint manager first, and only those it leaves unhandled reach the
      // base class.
      if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, r)) return r;
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
  }
}

}  // namespace tk
