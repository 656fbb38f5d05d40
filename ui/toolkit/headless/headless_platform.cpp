/*
 * Provides a display-less platform in which work posted from any thread waits in a mutex-guarded
 * queue until the thread that built the platform drains it with RunPending, PumpUntil or
 * RunMessageLoop. Once QuitMessageLoop is called, the queue is dropped and further posts are
 * refused until ResetQuit. Timers run on a virtual clock that only AdvanceTime moves. Each tick
 * fires in due order, and posted work is drained after every tick. Message boxes and popup menus
 * are answered from scripted queues and recorded, and windows and web views register on creation
 * and unregister in their destructors.
 */
#include "ui/toolkit/headless/headless_platform.h"

#include <algorithm>
#include <chrono>

#include "ui/toolkit/window.h"

namespace tk::headless {

// The constructing thread becomes the user-interface thread that IsUiThread compares against.
HeadlessPlatform::HeadlessPlatform() : m_uiThread(std::this_thread::get_id()) {}

HeadlessPlatform::~HeadlessPlatform() = default;

bool HeadlessPlatform::IsUiThread() const { return std::this_thread::get_id() == m_uiThread; }

void HeadlessPlatform::PostToUiThread(std::function<void()> fn) {
  // Notified under the lock: a poster on a detached thread then touches the
  // platform for the last time before the user-interface thread can take
  // its work, so the platform may go away as soon as the work has run.
  std::lock_guard lock(m_mutex);
  // After a quit, work is discarded rather than queued, and ResetQuit does not bring it back.
  if (m_quitting) return;
  m_posted.push_back(std::move(fn));
  m_cv.notify_all();
}

// Takes one item at a time under the lock and runs it unlocked, so work may post more work without
// deadlock. That work is run by the same call, e.g. one item that posts two more returns 3.
int HeadlessPlatform::RunPending() {
  int ran = 0;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_mutex);
      if (m_posted.empty()) break;
      fn = std::move(m_posted.front());
      m_posted.pop_front();
    }
    fn();
    ++ran;
  }
  return ran;
}

bool HeadlessPlatform::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  // The timeout is in real time, not the virtual clock.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    RunPending();
    if (pred()) return true;
    std::unique_lock lock(m_mutex);
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Each wait ends early when work arrives and lasts at most 20 ms, so pred is rechecked even
    // when another thread changes its state without posting.
    m_cv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                    [this] { return !m_posted.empty(); });
  }
  // A last drain and check after the deadline, so work that arrived at the very end still counts.
  RunPending();
  return pred();
}

// A quit takes precedence over queued work; the loop exits as soon as m_quitting is seen.
int HeadlessPlatform::RunMessageLoop() {
  while (true) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [this] { return m_quitting || !m_posted.empty(); });
      if (m_quitting) break;
      fn = std::move(m_posted.front());
      m_posted.pop_front();
    }
    fn();
  }
  return m_quitCode;
}

void HeadlessPlatform::QuitMessageLoop(int code) {
  {
    std::lock_guard lock(m_mutex);
    // Only the first quit counts; a later call cannot change the code.
    if (m_quitting) return;
    m_quitting = true;
    m_quitCode = code;
    // Work already queued is dropped and never runs.
    m_posted.clear();
  }
  m_cv.notify_all();
}

bool HeadlessPlatform::IsQuitting() const {
  std::lock_guard lock(m_mutex);
  return m_quitting;
}

// Queued work dropped by the quit is not restored.
void HeadlessPlatform::ResetQuit() {
  std::lock_guard lock(m_mutex);
  m_quitting = false;
  m_quitCode = 0;
}

std::uint64_t HeadlessPlatform::NowMs() const { return m_now; }

std::uint64_t HeadlessPlatform::StartTimer(unsigned ms, std::function<void()> tick) {
  std::uint64_t id = m_nextTimerId++;
  // The period is at least 1 ms, so AdvanceTime's loop always moves forward: ms=0 at m_now=100
  // gives period 1, due 101. Ids start at 1, so 0 can mean "none" in AdvanceTime. The tick sits
  // behind a shared_ptr so a copy can keep it alive while the tick stops its own timer.
  Timer t{id, std::max(1u, ms), m_now + std::max(1u, ms), std::make_shared<std::function<void()>>(std::move(tick))};
  m_timers.emplace(id, std::move(t));
  return id;
}

void HeadlessPlatform::StopTimer(std::uint64_t id) { m_timers.erase(id); }

void HeadlessPlatform::AdvanceTime(std::uint64_t ms) {
  std::uint64_t target = m_now + ms;
  // Example: a 10 ms timer started at 0 and AdvanceTime(25) fires at 10 and 20, leaves it due at
  // 30, and ends with the clock at 25.
  RunPending();
  while (true) {
    // The earliest timer due by the target time (ties: the older timer first).
    std::uint64_t bestId = 0, bestDue = 0;
    // The map iterates ids in ascending order, and only a strictly earlier due replaces the
    // choice, so on a tie the smaller (older) id wins.
    for (auto& [id, t] : m_timers)
      if (t.due <= target && (bestId == 0 || t.due < bestDue)) {
        bestId = id;
        bestDue = t.due;
      }
    if (bestId == 0) break;
    // The clock is set to the due time before the tick, so NowMs inside the tick reads that time.
    m_now = bestDue;
    auto tick = m_timers[bestId].tick;
    // Rescheduled before the call; the map entry is not touched afterwards, so the tick may stop
    // or erase its own timer.
    m_timers[bestId].due = bestDue + m_timers[bestId].period;
    (*tick)();
    RunPending();
  }
  m_now = target;
  RunPending();
}

std::unique_ptr<NativeWindow> HeadlessPlatform::CreateNativeWindow(const NativeWindowParams& params,
                                                                   NativeWindowEvents* events) {
  // The caller owns the window; the raw pointer here is removed by the window's destructor through
  // ForgetWindow.
  auto w = std::make_unique<HeadlessWindow>(*this, params, events);
  m_windows.push_back(w.get());
  return w;
}

void HeadlessPlatform::ForgetWindow(HeadlessWindow* w) {
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), w), m_windows.end());
  // A destroyed window can no longer be reported as foreground.
  if (m_foreground == w->Handle()) m_foreground = nullptr;
}

void HeadlessPlatform::ForgetWebView(HeadlessWebView* v) {
  m_webViews.erase(std::remove(m_webViews.begin(), m_webViews.end(), v), m_webViews.end());
}

HeadlessWindow* HeadlessPlatform::Window(HWND hwnd) const {
  for (HeadlessWindow* w : m_windows)
    if (w->Handle() == hwnd) return w;
  return nullptr;
}

// Returns a copy, so callers can iterate while windows are being destroyed.
std::vector<HeadlessWindow*> HeadlessPlatform::Windows() const { return m_windows; }

std::vector<HeadlessWebView*> HeadlessPlatform::WebViews() const { return m_webViews; }

int HeadlessPlatform::TextWidth(const FontSpec& font, std::u16string_view text) const {
  // Fixed metrics: ASCII half an em (rounded up), anything else a full em.
  int em = std::max(1, font.size);
  // Example: size 13 gives em 13 and half 7, so "ab" is 14 and "a" plus one non-ASCII character is
  // 20. A size of 0 or less counts as 1.
  int half = (em + 1) / 2;
  int width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // The high surrogate already added one em, so a surrogate pair counts once.
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // second half of a pair
    width += c < 0x80 ? half : em;
  }
  return width;
}

// At least 5, since the size is raised to 1 first.
int HeadlessPlatform::LineHeight(const FontSpec& font) const { return std::max(1, font.size) + 4; }

// Order of precedence: the queued answer, then the handler, then a default for the button type.
// MB_YESNOCANCEL also defaults to IDCANCEL, and any other type gets IDOK.
int HeadlessPlatform::AnswerFor(const MessageBoxRecord& rec) {
  if (!m_boxAnswers.empty()) {
    int a = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return a;
  }
  if (m_boxHandler) return m_boxHandler(rec);
  switch (rec.type & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_YESNOCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int HeadlessPlatform::MessageBoxModal(const MessageBoxParams& params) {
  MessageBoxRecord rec;
  rec.owner = params.owner;
  // ownerClass stays empty when the owner handle maps to no CWindowWnd.
  if (CWindowWnd* w = CWindowWnd::FromHandle(params.owner)) rec.ownerClass = w->GetWindowClassName();
  rec.caption = params.caption;
  rec.text = params.text;
  rec.type = params.type;
  rec.fromWorker = params.fromWorker;
  // The answer is taken before the record is stored, so a handler sees earlier boxes in
  // MessageBoxes but not this one.
  rec.answer = AnswerFor(rec);
  m_boxes.push_back(rec);
  return rec.answer;
}

void HeadlessPlatform::MessageBoxAsync(const MessageBoxParams& params, std::function<void(int)> done) {
  // Nothing blocks here, so done runs before this call returns.
  int answer = MessageBoxModal(params);
  if (done) done(answer);
}

UINT HeadlessPlatform::TrackPopupMenu(const PopupMenuParams& params) {
  MenuRecord rec;
  rec.owner = params.owner;
  rec.screenPt = params.screenPt;
  rec.flags = params.flags;
  rec.items = params.items;
  // A queued answer is consumed even if it turns out invalid below.
  if (!m_menuAnswers.empty()) {
    rec.answer = m_menuAnswers.front();
    m_menuAnswers.pop_front();
  }
  // Only an enabled item of the menu can be chosen.
  bool valid = false;
  for (auto& item : params.items)
    if (item.id == rec.answer && !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) valid = true;
  // An id not on an enabled, non-separator item becomes 0, which is also the answer when nothing
  // was queued.
  if (!valid) rec.answer = 0;
  m_menus.push_back(rec);
  return rec.answer;
}

bool HeadlessPlatform::OpenUrl(std::u16string_view url) {
  // Without a browser the address is not recorded either.
  if (!m_browserAvailable) return false;
  m_urls.emplace_back(url);
  return true;
}

void HeadlessPlatform::PlaySound(std::u16string_view path) {
  // An empty path means stop: it is not recorded but clears the current sound.
  if (!path.empty()) m_sounds.emplace_back(path);
  m_currentSound = path;
}

bool HeadlessPlatform::TrayAdd(const TrayIconParams& params) {
  if (!m_trayAvailable) return false;
  auto key = std::make_pair(params.owner, params.id);
  // Icons are keyed by (owner, id); a second add fails and keeps the first icon's parameters.
  if (m_tray.count(key)) return false;
  m_tray[key] = params;
  return true;
}

bool HeadlessPlatform::TrayModify(const TrayIconParams& params) {
  // Unlike TrayAdd, this does not check whether a tray exists.
  auto it = m_tray.find(std::make_pair(params.owner, params.id));
  if (it == m_tray.end()) return false;
  it->second = params;
  return true;
}

bool HeadlessPlatform::TrayDelete(HWND owner, UINT id) { return m_tray.erase(std::make_pair(owner, id)) > 0; }

std::vector<TrayRecord> HeadlessPlatform::TrayIcons() const {
  std::vector<TrayRecord> out;
  for (auto& [key, p] : m_tray) out.push_back({p.owner, p.id, p.iconFile, p.tip});
  return out;
}

bool HeadlessPlatform::SendTrayMouse(HWND owner, UINT id, UINT mouseMessage) {
  auto it = m_tray.find(std::make_pair(owner, id));
  if (it == m_tray.end()) return false;
  auto onMouse = it->second.onMouse;  // the handler may delete the icon
  if (onMouse) onMouse(mouseMessage);
  // Work posted by the handler is run before returning.
  RunPending();
  return true;
}

bool HeadlessPlatform::ClickTray(HWND owner, UINT id, bool right) {
  if (!SendTrayMouse(owner, id, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN)) return false;
  // The up is sent only if the down found the icon. Its result is ignored, so the click reports
  // true even if the down's handler removed the icon.
  SendTrayMouse(owner, id, right ? WM_RBUTTONUP : WM_LBUTTONUP);
  return true;
}

void HeadlessPlatform::QueueMessageBoxAnswer(int answer) { m_boxAnswers.push_back(answer); }

void HeadlessPlatform::SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  m_boxHandler = std::move(handler);
}

void HeadlessPlatform::QueueMenuAnswer(UINT command) { m_menuAnswers.push_back(command); }

// Tray icons, the current sound and queued answers are kept.
void HeadlessPlatform::ClearRecords() {
  m_boxes.clear();
  m_menus.clear();
  m_urls.clear();
  m_sounds.clear();
}

std::unique_ptr<NativeWebView> HeadlessPlatform::CreateWebView(NativeWindow& host) {
  auto* hw = dynamic_cast<HeadlessWindow*>(&host);
  NoteNativeChange();
  // A host that is not a HeadlessWindow gives a web view with a null host.
  auto v = std::make_unique<HeadlessWebView>(*this, hw ? hw->Handle() : nullptr);
  m_webViews.push_back(v.get());
  return v;
}

// ---------------------------------------------------------------------------

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, const NativeWindowParams& params,
                               NativeWindowEvents* events)
    : m_platform(platform), m_params(params), m_events(events), m_bounds(params.bounds), m_title(params.title) {}

HeadlessWindow::~HeadlessWindow() { m_platform.ForgetWindow(this); }

void HeadlessWindow::Show(int nCmdShow) {
  bool wasMin = m_minimized, wasMax = m_maximized;
  switch (nCmdShow) {
    case SW_HIDE:
      m_visible = false;
      // A hidden window cannot stay foreground.
      if (m_platform.Foreground() == Handle()) m_platform.SetForeground(nullptr);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      m_visible = true;
      m_minimized = true;
      break;
    case SW_SHOWMAXIMIZED:
      m_visible = true;
      m_minimized = false;
      // Bounds are saved only on the first maximize, so a repeated maximize does not overwrite
      // them with the work area.
      if (!m_maximized) {
        m_restoreBounds = m_bounds;
        m_maximized = true;
        m_bounds = m_platform.WorkArea();
      }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      m_visible = true;
      // Restoring from minimized only clears the minimized flag; a window minimized while
      // maximized comes back maximized.
      if (m_minimized) m_minimized = false;
      else if (m_maximized) {
        m_maximized = false;
        m_bounds = m_restoreBounds;
      }
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE, SW_SHOWDEFAULT
      m_visible = true;
      break;
  }
  // Example: a normal window shown with SW_SHOWMAXIMIZED reports OnResized with the work area's
  // size, then OnStateChanged(SIZE_MAXIMIZED). Minimizing reports only the state change.
  if (m_maximized != wasMax && m_events)
    m_events->OnResized({m_bounds.Width(), m_bounds.Height()});
  if ((m_minimized != wasMin || m_maximized != wasMax) && m_events)
    m_events->OnStateChanged(m_minimized ? SIZE_MINIMIZED : m_maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

void HeadlessWindow::SetBounds(const Rect& screenRect) {
  Rect r = screenRect;
  int w = r.Width(), h = r.Height();
  // A limit of 0 means none; the maximum is applied last, so it wins over a larger minimum.
  // Example: min 200x0, max 0x300, request {10,10,110,510} gives {10,10,210,310}.
  if (m_minSize.cx > 0) w = std::max(w, m_minSize.cx);
  if (m_minSize.cy > 0) h = std::max(h, m_minSize.cy);
  if (m_maxSize.cx > 0) w = std::min(w, m_maxSize.cx);
  if (m_maxSize.cy > 0) h = std::min(h, m_maxSize.cy);
  // The top-left corner is kept and a negative size becomes 0.
  r.right = r.left + std::max(0, w);
  r.bottom = r.top + std::max(0, h);
  bool resized = r.Width() != m_bounds.Width() || r.Height() != m_bounds.Height();
  bool moved = r.left != m_bounds.left || r.top != m_bounds.top;
  m_bounds = r;
  if (resized && m_events) m_events->OnResized({r.Width(), r.Height()});
  if (moved && m_events) m_events->OnMoved({r.left, r.top});
}

void HeadlessWindow::SetForeground() {
  // Ignored while hidden or minimized.
  if (m_visible && !m_minimized) m_platform.SetForeground(Handle());
}

void HeadlessWindow::Invalidate(const Rect& clientRect) {
  (void)clientRect;
  // Only the number of calls is kept; the rectangle is ignored.
  ++m_invalidations;
}

PaintList HeadlessWindow::Paint() {
  PaintList list;
  // The paint bracket lets NoteNativeChange count web-view changes made from OnPaint.
  m_platform.BeginPaint();
  if (m_events) m_events->OnPaint(list, {0, 0, m_bounds.Width(), m_bounds.Height()});
  m_platform.EndPaint();
  return list;
}

// ---------------------------------------------------------------------------

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, HWND host) : m_platform(platform), m_host(host) {}

HeadlessWebView::~HeadlessWebView() {
  // Destruction is a native change, so destroying a web view during a paint is counted.
  m_platform.NoteNativeChange();
  m_platform.ForgetWebView(this);
}

HeadlessPlatform& InstallHeadless() {
  return static_cast<HeadlessPlatform&>(InstallPlatform(std::make_unique<HeadlessPlatform>()));
}

}  // namespace tk::headless
