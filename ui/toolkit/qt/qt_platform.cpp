/*
 * Implements the platform on Qt Widgets. Work from any thread goes into a lock-guarded queue and
 * is woken through an eventfd watched by a socket notifier, or through queued invocations when
 * there is no eventfd. A quit is recorded once, and its code is what the message loop returns.
 * Timers are unparented QTimers kept by id, tray icons are kept by owner and id, and native
 * windows and web views are created over the Qt widgets. InstallQtPlatform sets up the application
 * and accessibility, then installs the platform once; the render helpers draw a window off-screen
 * for tests and tools.
 */
#include "ui/toolkit/qt/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMetaObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "ui/toolkit/qt/accessibility.h"
#include "ui/toolkit/qt/application.h"
#include "ui/toolkit/qt/message_box.h"
#include "ui/toolkit/qt/native_window.h"
#include "ui/toolkit/qt/paint_renderer.h"
#include "ui/toolkit/qt/popup_menu.h"
#include "ui/toolkit/qt/qt_backend.h"
#include "ui/toolkit/qt/url_opener.h"
#include "ui/toolkit/qt/web_view.h"
#include "ui/toolkit/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tk::qt {
namespace {

QWidget* OwnerWidget(HWND owner) {
  // Null for handles with no Qt window, which gives an ownerless box.
  QtNativeWindow* window = QtNativeWindow::FromHandle(owner);
  return window ? window->Widget() : nullptr;
}

}  // namespace

// Remembers the last rect and visibility so each setter can place the view with both.
class QtWebView : public NativeWebView {
 public:
  explicit QtWebView(QWidget* host) : m_view(host) {}
  QWidget* View() const { return m_view.View(); }
  void Navigate(std::u16string_view url) override {
    // An empty address loads about:blank.
    m_view.Navigate(url.empty() ? QStringLiteral("about:blank") : QString::fromStdU16String(std::u16string(url)));
  }
  void SetBounds(const Rect& clientRect) override {
    m_rect = QRect(clientRect.left, clientRect.top, clientRect.Width(), clientRect.Height());
    m_view.Place(m_rect, m_visible);
  }
  void SetVisible(bool visible) override {
    m_visible = visible;
    // Made visible before any SetBounds, the view is placed with an empty rect.
    m_view.Place(m_rect, m_visible);
  }

 private:
  WebView m_view;
  QRect m_rect;
  bool m_visible = false;
};

QWidget* WebViewWidget(NativeWebView* view) {
  auto* qtView = dynamic_cast<QtWebView*>(view);
  // Null for views this backend did not make.
  return qtView ? qtView->View() : nullptr;
}

// The sound player is made with new and bound to a reference, so nothing deletes it.
QtPlatform::QtPlatform() : m_start(std::chrono::steady_clock::now()), m_sound(*new SoundPlayer()) {
  // Other threads wake the window thread through an eventfd rather than by
  // posting Qt events: no Qt object is made on their side, and the hand-over
  // of each piece of work is the queue's lock.
  if (QCoreApplication::instance() && OnGuiThread()) m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd >= 0) {
    auto* notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [this] { RunPosted(); });
    m_wakeNotifier = notifier;
  }
}

QtPlatform::~QtPlatform() {
  // The backend goes with the process's static objects, after Qt's own:
  // its Qt objects are left to the process's end rather than destroyed
  // into a Qt that is already gone.
  for (auto& [key, icon] : m_tray) (void)icon.release();
  // m_timers holds QPointers, so clearing the map deletes no timer.
  m_timers.clear();
}

bool QtPlatform::IsUiThread() const { return OnGuiThread(); }

void QtPlatform::PostToUiThread(std::function<void()> fn) {
  // Work is dropped when empty, once a quit has begun, or when there is no application.
  if (!fn || m_quitting.load()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  bool first;
  {
    std::lock_guard lock(m_postLock);
    first = m_posted.empty();
    m_posted.push_back(std::move(fn));
  }
  // Only the post that finds the queue empty wakes the thread; later ones ride on that wake
  // because RunPosted keeps going while work remains.
  if (first) WakeUiThread();
}

void QtPlatform::WakeUiThread() {
  if (m_wakeFd >= 0) {
    const std::uint64_t one = 1;
    // Writing adds 1 to the counter; if the write fails, a queued call on the application object
    // is used instead.
    if (write(m_wakeFd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return;
  }
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [this] { RunPosted(); }, Qt::QueuedConnection);
}

// One piece of work per event, and the next one queued before it runs: a
// message box opened by one runs the rest in its own loop, in order.
void QtPlatform::RunPosted() {
  std::function<void()> fn;
  bool more;
  {
    std::lock_guard lock(m_postLock);
    if (m_posted.empty()) {
      std::uint64_t count;
      // An empty queue means a stale wake, and the counter is drained.
      if (m_wakeFd >= 0) (void)!read(m_wakeFd, &count, sizeof count);
      return;
    }
    fn = std::move(m_posted.front());
    m_posted.pop_front();
    more = !m_posted.empty();
    // The last piece taken: the eventfd is cleared under the lock, so a
    // post after it sets it again. While work is left, it stays set and
    // the notifier comes back for the next piece.
    if (!more && m_wakeFd >= 0) {
      std::uint64_t count;
      (void)!read(m_wakeFd, &count, sizeof count);
    }
  }
  // With no eventfd nothing else fires again, so one queued call is scheduled for each remaining
  // piece.
  if (more && m_wakeFd < 0) QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { RunPosted(); }, Qt::QueuedConnection);
  // The work runs outside the lock, so it may post more; work taken after a quit is dropped unrun.
  if (!m_quitting.load()) fn();
}

int QtPlatform::RunMessageLoop() {
  // A quit asked for before the loop started ends it at once.
  if (m_quitting.load()) return m_quitCode;
  const int code = QApplication::exec();
  // Once quitting, the recorded code is returned instead of exec's.
  return m_quitting.load() ? m_quitCode : code;
}

void QtPlatform::QuitMessageLoop(int code) {
  // Only the first call counts, and its code wins. The exit is queued on the application, so it
  // runs from the event loop rather than from the caller.
  if (m_quitting.exchange(true)) return;
  m_quitCode = code;
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

std::uint64_t QtPlatform::NowMs() const {
  // Milliseconds since construction on the steady clock, unaffected by wall-clock changes.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
}

std::uint64_t QtPlatform::StartTimer(unsigned ms, std::function<void()> tick) {
  // Ids start at 1 and are never reused.
  const std::uint64_t id = m_nextTimerId++;
  auto* timer = new QTimer();
  // A 0 ms request becomes 1 ms, and intervals under 100 ms use the precise timer.
  timer->setInterval(static_cast<int>(std::max(1u, ms)));
  timer->setTimerType(ms < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
  // With the timer as the context object, the connection ends when the timer is destroyed.
  QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
  timer->start();
  m_timers[id] = timer;
  return id;
}

void QtPlatform::StopTimer(std::uint64_t id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  if (QTimer* timer = it->second.data()) {
    // The timer may be stopping itself from its own tick.
    timer->stop();
    // Disconnecting drops the tick, so it is not called again before the deferred deletion.
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    timer->deleteLater();
  }
  m_timers.erase(it);
}

std::unique_ptr<NativeWindow> QtPlatform::CreateNativeWindow(const NativeWindowParams& params,
                                                             NativeWindowEvents* events) {
  return std::make_unique<QtNativeWindow>(params, events);
}

Rect QtPlatform::WorkArea() const {
  // The screen under the cursor comes first, then the primary screen, then a fixed 1280x800 rect.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, 1280, 800};
  const QRect r = screen->availableGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Point QtPlatform::CursorPos() const { return CursorPosition(); }

int QtPlatform::TextWidth(const FontSpec& font, std::u16string_view text) const {
  return qt::TextWidth(font, text);
}

int QtPlatform::LineHeight(const FontSpec& font) const { return qt::LineHeight(font); }

int QtPlatform::MessageBoxModal(const MessageBoxParams& params) {
  return RunMessageBox(OwnerWidget(params.owner), params.caption, params.text, params.type);
}

void QtPlatform::MessageBoxAsync(const MessageBoxParams& params, std::function<void(int)> done) {
  OpenMessageBox(OwnerWidget(params.owner), params.caption, params.text, params.type, std::move(done));
}

UINT QtPlatform::TrackPopupMenu(const PopupMenuParams& params) { return RunPopupMenu(params); }

bool QtPlatform::OpenUrl(std::u16string_view url) {
  // Every address is recorded, even when opening it fails.
  m_openedUrls.emplace_back(url);
  if (m_recordUrlsOnly) return true;
  return qt::OpenUrl(std::u16string(url));
}

void QtPlatform::PlaySound(std::u16string_view path) { m_sound.Play(std::u16string(path)); }

bool QtPlatform::TrayAdd(const TrayIconParams& params) {
  auto& icon = m_tray[{params.owner, params.id}];
  // The first add for an owner and id creates the icon; a repeated add updates it.
  if (!icon) icon = std::make_unique<TrayIcon>(params.onMouse);
  icon->SetOnMouse(params.onMouse);
  icon->Show(params.iconFile, params.tip);
  // Without a tray now the icon still waits for one to appear.
  return TrayIcon::TrayAvailable();
}

bool QtPlatform::TrayModify(const TrayIconParams& params) {
  auto it = m_tray.find({params.owner, params.id});
  if (it == m_tray.end()) return false;
  // A null callback keeps the previous one.
  if (params.onMouse) it->second->SetOnMouse(params.onMouse);
  it->second->Show(params.iconFile, params.tip);
  return true;
}

bool QtPlatform::TrayDelete(HWND owner, UINT id) {
  auto it = m_tray.find({owner, id});
  if (it == m_tray.end()) return false;
  m_tray.erase(it);
  return true;
}

TrayIcon* QtPlatform::Tray(HWND owner, UINT id) {
  auto it = m_tray.find({owner, id});
  return it == m_tray.end() ? nullptr : it->second.get();
}

std::u16string QtPlatform::ClipboardText() const {
  return QGuiApplication::clipboard()->text().toStdU16String();
}

void QtPlatform::SetClipboardText(std::u16string_view text) {
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(std::u16string(text)));
}

std::unique_ptr<NativeWebView> QtPlatform::CreateWebView(NativeWindow& host) {
  // A host that is not a QtNativeWindow gives a view with a null host widget.
  auto* window = dynamic_cast<QtNativeWindow*>(&host);
  return std::make_unique<QtWebView>(window ? window->Widget() : nullptr);
}

// ---------------------------------------------------------------------------

QtPlatform& InstallQtPlatform() {
  EnsureApplication();
  InstallAccessibility();
  // The application and accessibility steps run on every call; an existing Qt platform is returned
  // without installing another, so the storage hooks are installed only once.
  if (QtPlatform* current = CurrentQtPlatform()) return *current;
  auto& platform = static_cast<QtPlatform&>(InstallPlatform(std::make_unique<QtPlatform>()));
  InstallStorageHooks();
  return platform;
}

// Null when the current platform is of another kind.
QtPlatform* CurrentQtPlatform() { return dynamic_cast<QtPlatform*>(&CurrentPlatform()); }

bool WebViewAvailable() { return WebView::Available(); }

QWidget* WidgetOf(HWND hwnd) { return OwnerWidget(hwnd); }

QImage RenderWindow(HWND hwnd) {
  QtNativeWindow* window = QtNativeWindow::FromHandle(hwnd);
  if (!window) return {};
  // The cast holds because QtNativeWindow always makes its widget a SkinWidget.
  return static_cast<SkinWidget*>(window->Widget())->Render();
}

bool RenderWindowToPng(HWND hwnd, const std::u16string& path) {
  const QImage image = RenderWindow(hwnd);
  // False when there is no such window or saving fails.
  return !image.isNull() && image.save(QString::fromStdU16String(path), "PNG");
}

}  // namespace tk::qt
