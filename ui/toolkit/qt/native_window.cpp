/*
 * Bridges a core window onto a frameless Qt top-level widget. QtNativeWindow owns a SkinWidget and
 * forwards show, bounds, title and size-limit calls to it. When destroyed, it detaches the widget,
 * rejects the widget's open message boxes and defers its deletion. SkinWidget turns Qt mouse, key,
 * input-method, geometry and state events into Windows-style messages on NativeWindowEvents, and
 * paints from the PaintList the core fills. Once the widget is detached its event pointer is null,
 * and each handler that calls the core checks it first. A process-wide set of live widgets lets a
 * bare QObject pointer be mapped back to a widget's accessibility object.
 */
#include "native_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWindow>

#include <unordered_set>

#include "ui/toolkit/edit.h"
#include "ui/toolkit/qt/key_map.h"
#include "ui/toolkit/qt/paint_renderer.h"
#include "ui/toolkit/qt/tray_icon.h"
#include "ui/toolkit/window.h"

namespace tk::qt {
namespace {

// The UTF-16 units are reinterpreted as QChar without conversion, since both are 16-bit, and the
// length is a count of units, not code points.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Rect holds left/top/right/bottom while QRect holds left/top/width/height. FromQRect rebuilds
// right as left+width rather than QRect::right(), which is one less, so {10,20,110,70} becomes
// QRect(10,20,100,50) and converts back to {10,20,110,70}.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
Rect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// kArrow and any kind not listed fall through to the arrow cursor.
Qt::CursorShape Shape(CursorKind kind) {
  switch (kind) {
    case CursorKind::kHand: return Qt::PointingHandCursor;
    case CursorKind::kIBeam: return Qt::IBeamCursor;
    case CursorKind::kSizeWE: return Qt::SizeHorCursor;
    case CursorKind::kSizeNS: return Qt::SizeVerCursor;
    case CursorKind::kSizeNWSE: return Qt::SizeFDiagCursor;
    case CursorKind::kSizeNESW: return Qt::SizeBDiagCursor;
    case CursorKind::kArrow: break;
  }
  return Qt::ArrowCursor;
}

// kCaption, kClient and any other area give no edges, so callers deal with the caption before
// asking for edges.
Qt::Edges Edges(HitArea area) {
  switch (area) {
    case HitArea::kLeft: return Qt::LeftEdge;
    case HitArea::kTop: return Qt::TopEdge;
    case HitArea::kRight: return Qt::RightEdge;
    case HitArea::kBottom: return Qt::BottomEdge;
    case HitArea::kTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitArea::kTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitArea::kBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitArea::kBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
  }
}

// A function-local static holding the address of each SkinWidget from its constructor to its
// destructor, so a QObject pointer can be checked before it is cast.
std::unordered_set<const QObject*>& LiveWidgets() {
  static std::unordered_set<const QObject*> live;
  return live;
}

// Null when the handle maps to no core window.
CPaintManagerUI* ManagerOf(HWND hwnd) {
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  return window ? window->GetPaintManager() : nullptr;
}

// Without a window manager a raised window covers everything. What belongs
// above it is raised again after it: the windows it owns, then the message
// boxes (its own, and those without owner, which are about whatever the
// user is doing). A box that blocks this window takes the focus.
void KeepDependentsAbove(QWidget* raised) {
  // With no native handle yet, no window can name this one as its transient parent, and the first
  // pass raises nothing.
  QWindow* handle = raised->windowHandle();
  const QList<QWidget*> all = QApplication::topLevelWidgets();
  for (QWidget* w : all) {
    // Message boxes are left to the second pass so they end up above the owned windows.
    if (w == raised || !w->isVisible() || qobject_cast<QMessageBox*>(w)) continue;
    if (handle && w->windowHandle() && w->windowHandle()->transientParent() == handle) w->raise();
  }
  for (QWidget* w : all) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    box->raise();
    // Only a box whose parent widget lies in the raised window is activated; ownerless boxes are
    // just raised.
    if (box->parentWidget() && box->parentWidget()->window() == raised) box->activateWindow();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// QtNativeWindow

QtNativeWindow::QtNativeWindow(const NativeWindowParams& params, NativeWindowEvents* events)
    : m_params(params), m_widget(new SkinWidget(params, events)) {
  // The paint manager's accessibility observer points at this widget's object until the destructor
  // clears it.
  if (CPaintManagerUI* manager = ManagerOf(params.hwnd)) manager->SetObserver(m_widget->Accessibility());
  if (QtNativeWindow* owner = FromHandle(params.owner)) {
    // Kept above its owner without becoming its Qt child (the core decides
    // when each window goes).
    m_widget->winId();
    // The winId() call just before forces a native window, so windowHandle() is non-null here; the
    // transient parent tells the window manager to keep this window above its owner.
    if (QWindow* w = m_widget->windowHandle()) w->setTransientParent(owner->Widget()->windowHandle());
  }
}

QtNativeWindow::~QtNativeWindow() {
  // The observer is cleared only while it is still this widget's object, so an observer set by
  // another window is left alone.
  if (CPaintManagerUI* manager = ManagerOf(m_params.hwnd))
    if (manager->GetObserver() == m_widget->Accessibility()) manager->SetObserver(nullptr);
  // The window may go while one of its own handlers runs (a close posted
  // and handled inside a message box's loop): the widget is cut off from
  // the core now and deleted once Qt has left its handlers.
  m_widget->Detach();
  // Its open message boxes end now with their refusing answer, so the code
  // waiting for them goes on while the window is already gone.
  for (QMessageBox* box : m_widget->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
    if (box->isVisible()) box->reject();
  // Hidden at once, so it leaves the screen even though the deletion waits.
  m_widget->hide();
  m_widget->deleteLater();
}

QWidget* QtNativeWindow::Widget() const { return m_widget; }

// Null for a null handle, an unknown handle, or a core window whose native window is not a
// QtNativeWindow.
QtNativeWindow* QtNativeWindow::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  CWindowWnd* window = CWindowWnd::FromHandle(hwnd);
  return window ? dynamic_cast<QtNativeWindow*>(window->GetNativeWindow()) : nullptr;
}

void QtNativeWindow::Show(int nCmdShow) {
  QWidget* w = m_widget;
  switch (nCmdShow) {
    case SW_HIDE:
      w->hide();
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // All three minimize commands use showMinimized, with no raising or activation.
      w->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      w->showMaximized();
      w->raise();
      w->activateWindow();
      KeepDependentsAbove(w);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      // The no-activate attribute is set only around this one show and cleared after, so later
      // shows activate as usual.
      w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      // SW_SHOWNOACTIVATE restores a minimized window; SW_SHOWNA shows it in whatever state it
      // has.
      if (nCmdShow == SW_SHOWNOACTIVATE && w->isMinimized()) w->showNormal();
      else w->show();
      w->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->showNormal();
      w->raise();
      w->activateWindow();
      KeepDependentsAbove(w);
      break;
    default:  // SW_SHOW, SW_SHOWDEFAULT: shown in its current state
      if (!w->isVisible()) w->show();
      w->raise();
      w->activateWindow();
      KeepDependentsAbove(w);
      break;
  }
}

void QtNativeWindow::SetBounds(const Rect& screenRect) {
  // An empty rect is ignored rather than collapsing the window.
  if (screenRect.IsEmpty()) return;
  m_widget->setGeometry(ToQRect(screenRect));
  // Tells the core at once. Because only values that differ from the last report are sent, the
  // resize and move events that follow do not repeat it.
  m_widget->ReportGeometry();
}

Rect QtNativeWindow::GetBounds() const { return FromQRect(m_widget->geometry()); }

void QtNativeWindow::SetTitle(std::u16string_view title) { m_widget->setWindowTitle(ToQString(title)); }

void QtNativeWindow::SetForeground() {
  if (m_widget->isMinimized()) m_widget->showNormal();
  m_widget->raise();
  m_widget->activateWindow();
  KeepDependentsAbove(m_widget);
}

bool QtNativeWindow::IsVisible() const { return m_widget->isVisible(); }
bool QtNativeWindow::IsMinimized() const { return m_widget->isMinimized(); }
bool QtNativeWindow::IsMaximized() const { return m_widget->isMaximized(); }

void QtNativeWindow::Invalidate(const Rect& clientRect) {
  // An empty rect repaints the whole window.
  if (clientRect.IsEmpty())
    m_widget->update();
  else
    m_widget->update(ToQRect(clientRect));
}

void QtNativeWindow::SetMinMaxSize(Size minSize, Size maxSize) {
  // Negative minimums clamp to 0. A maximum of 0 or less means unbounded, so a maximum of {0, 600}
  // leaves the width free and caps the height at 600.
  m_widget->setMinimumSize(std::max(0, minSize.cx), std::max(0, minSize.cy));
  m_widget->setMaximumSize(maxSize.cx > 0 ? maxSize.cx : QWIDGETSIZE_MAX,
                           maxSize.cy > 0 ? maxSize.cy : QWIDGETSIZE_MAX);
}

// ---------------------------------------------------------------------------
// SkinWidget

SkinWidget::SkinWidget(const NativeWindowParams& params, NativeWindowEvents* events)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_hwnd(params.hwnd), m_events(events) {
  setObjectName(ToQString(params.className));
  setWindowTitle(ToQString(params.title));
  setWindowIcon(WindowIcon());
  // paintEvent fills every pixel of its rect, so Qt is told to skip erasing the background.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // The input method starts off; paintEvent turns it on whenever the focused control wants keys.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Closing this window never quits the application; quitting goes through the platform's
  // QuitMessageLoop.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Move events then arrive with no button held, which hover effects and the cursor shape rely on.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  if (params.exStyle & WS_EX_TOPMOST) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (params.exStyle & WS_EX_TOOLWINDOW) setWindowFlag(Qt::Tool, true);
  // Limits are applied only when given, with the same clamping as SetMinMaxSize.
  if (params.minSize.cx > 0 || params.minSize.cy > 0)
    setMinimumSize(std::max(0, params.minSize.cx), std::max(0, params.minSize.cy));
  if (params.maxSize.cx > 0 || params.maxSize.cy > 0)
    setMaximumSize(params.maxSize.cx > 0 ? params.maxSize.cx : QWIDGETSIZE_MAX,
                   params.maxSize.cy > 0 ? params.maxSize.cy : QWIDGETSIZE_MAX);
  if (!params.bounds.IsEmpty()) setGeometry(ToQRect(params.bounds));
  SetRoundCorner(params.roundCorner);
  m_a11y = std::make_unique<WindowAccessibility>(this, m_hwnd);
  // Registered so AccessibilityOf accepts this pointer.
  LiveWidgets().insert(this);
  // The core learns its first size from its own parameters.
  m_reportedSize = {width(), height()};
  m_reportedPos = {x(), y()};
}

SkinWidget::~SkinWidget() {
  // Removed first, so AccessibilityOf rejects this widget while it is being torn down.
  LiveWidgets().erase(this);
  Detach();
}

WindowAccessibility* SkinWidget::AccessibilityOf(const QObject* object) {
  // Membership in the live set is what makes the static_cast below sound; any other QObject yields
  // null.
  if (!object || !LiveWidgets().count(object)) return nullptr;
  return static_cast<const SkinWidget*>(object)->Accessibility();
}

void SkinWidget::Detach() {
  // Every handler checks m_events, so from here on none of them calls into the core.
  m_events = nullptr;
  if (m_a11y) m_a11y->Shutdown();
}

void SkinWidget::SetRoundCorner(Size round) {
  m_round = round;
  UpdateMask();
}

void SkinWidget::UpdateMask() {
  // There is no mask when either radius is zero or negative, or while maximized. Otherwise the
  // rounded rectangle's polygon becomes the mask, so the pixels outside the corners are not part
  // of the window. The mask is redone on resize and on each state change.
  if (m_round.cx <= 0 || m_round.cy <= 0 || isMaximized()) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), m_round.cx, m_round.cy);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

Point SkinWidget::ClientPoint(const QPointF& p) const {
  // floor rather than truncation, so -0.5 maps to -1 instead of 0.
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

// Only the left, right and middle buttons and Shift and Control are mapped; other buttons and Alt
// are dropped.
UINT SkinWidget::MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const {
  UINT keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (mods & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

void SkinWidget::UpdateCursor(Point pt) {
  if (!m_events) return;
  setCursor(Shape(m_events->OnCursor(pt)));
}

// Renders the whole window off-screen, as RenderWindow uses it. A detached widget gets only the
// list's background with no drawing from the core.
QImage SkinWidget::Render() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  PaintList list;
  if (m_events) m_events->OnPaint(list, Rect{0, 0, width(), height()});
  QColor bg = QColor::fromRgba(list.background);
  image.fill(bg);
  QPainter p(&image);
  DrawPaintList(p, list);
  return image;
}

void SkinWidget::paintEvent(QPaintEvent* event) {
  if (!m_events) {
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    return;
  }
  // The core builds its list before the painter opens the surface: nothing
  // the core does may then pull the surface away from an active painter.
  m_list.ops.clear();
  // m_list is kept between paints for its storage, so its ops are cleared just before the core
  // refills them for the dirty rect.
  m_events->OnPaint(m_list, FromQRect(event->rect()));
  QPainter p(this);
  p.fillRect(event->rect(), QColor::fromRgba(m_list.background));
  DrawPaintList(p, m_list);
  // The composition is drawn last, over the core's content.
  PaintPreedit(p);

  // Keep the input method informed: whether an edit takes text, and where
  // its caret is (the candidate window follows it).
  CPaintManagerUI* manager = ManagerOf(m_hwnd);
  const bool wantsKeys = manager && manager->FocusWantsKeys();
  const Rect caret = CaretRect(m_list);
  // The attribute and caret change only when they differ, and the input method is told only while
  // this widget has focus, so repaints with the same state send nothing.
  if (wantsKeys != testAttribute(Qt::WA_InputMethodEnabled) || !(caret == m_caret)) {
    setAttribute(Qt::WA_InputMethodEnabled, wantsKeys);
    m_caret = caret;
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
  }
}

void SkinWidget::PaintPreedit(QPainter& p) {
  // Nothing is drawn without composition text or a known caret.
  if (m_preedit.isEmpty() || m_caret.IsEmpty()) return;
  // The composition, underlined, over the text after the caret.
  QFont font = QApplication::font();
  // The pixel size is the caret height minus 4, but at least 10: a 20-pixel caret gives 16, a
  // 12-pixel caret gives 10.
  font.setPixelSize(std::max(10, m_caret.Height() - 4));
  const QFontMetrics fm(font);
  // The width is the text's advance plus 4, giving 2 pixels of padding on each side; the underline
  // below is inset by the same 2 pixels.
  const QRect box(m_caret.left, m_caret.top, fm.horizontalAdvance(m_preedit) + 4, m_caret.Height());
  p.save();
  p.fillRect(box, QColor(0xEE, 0xF4, 0xFE));
  p.setFont(font);
  p.setPen(QColor(0x1F, 0x29, 0x37));
  p.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_preedit);
  p.setPen(QPen(QColor(0x1F, 0x6F, 0xEB), 1));
  p.drawLine(box.left() + 2, box.bottom(), box.right() - 2, box.bottom());
  p.restore();
}

bool SkinWidget::BeginSystemDrag(HitArea area, const QPointF& globalPos) {
  (void)globalPos;
  QWindow* w = windowHandle();
  if (!w) return false;
  // Returns false when there is no native window or the window system refuses. The caller then
  // moves or resizes the window itself through DragTo.
  if (area == HitArea::kCaption) return w->startSystemMove();
  return w->startSystemResize(Edges(area));
}

void SkinWidget::DragTo(const QPoint& globalPos) {
  // The offset is measured from the press, and the new geometry is built from the geometry saved
  // then, so every step starts from the same base.
  const QPoint d = globalPos - m_dragStart;
  QRect g = m_dragStartGeometry;
  if (m_dragArea == HitArea::kCaption) {
    move(g.topLeft() + d);
    return;
  }
  const Qt::Edges edges = Edges(m_dragArea);
  // A left or top edge stops where the size would fall below the minimum. With left 100, right
  // 499, a minimum width of 200 and d.x of 300, left becomes min(400, 299) = 299.
  if (edges & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() - minimumWidth()));
  if (edges & Qt::RightEdge) g.setRight(g.right() + d.x());
  if (edges & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight()));
  if (edges & Qt::BottomEdge) g.setBottom(g.bottom() + d.y());
  // setSize keeps the top-left corner, so clamping to the size limits trims the right or bottom
  // side.
  g.setSize(g.size().expandedTo(minimumSize()).boundedTo(maximumSize()));
  setGeometry(g);
}

void SkinWidget::mousePressEvent(QMouseEvent* event) {
  if (!m_events) return;
  const Point pt = ClientPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    const HitArea area = m_events->OnHitTest(pt);
    // Only left presses are hit-tested. Outside the client area of a window that is not maximized,
    // the press starts drag tracking instead of reaching the core.
    if (area != HitArea::kClient && !isMaximized()) {
      // Moving starts once the mouse moves, so a double click on the
      // caption still arrives as one.
      m_dragArea = area;
      m_dragging = false;
      m_dragStart = event->globalPosition().toPoint();
      m_dragStartGeometry = geometry();
      // An edge resize goes to the window system at once, and if it is accepted, tracking ends
      // there. If it is refused, tracking stays and mouseMoveEvent resizes through DragTo.
      if (area != HitArea::kCaption && BeginSystemDrag(area, event->globalPosition())) m_dragArea = HitArea::kClient;
      return;
    }
    // A press in the client area clears any drag state left from before.
    m_dragArea = HitArea::kClient;
    m_events->OnMouse(WM_LBUTTONDOWN, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  } else if (event->button() == Qt::RightButton) {
    m_events->OnMouse(WM_RBUTTONDOWN, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  }
}

void SkinWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_events) return;
  const Point pt = ClientPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    // A release that ends drag tracking is swallowed, so the core never gets a button-up without
    // its button-down.
    if (m_dragArea != HitArea::kClient) {
      m_dragArea = HitArea::kClient;
      m_dragging = false;
      return;
    }
    m_events->OnMouse(WM_LBUTTONUP, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  } else if (event->button() == Qt::RightButton) {
    m_events->OnMouse(WM_RBUTTONUP, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  }
}

void SkinWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!m_events) return;
  const Point pt = ClientPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    // A double click on the caption becomes WM_NCLBUTTONDBLCLK with no key flags, and the tracking
    // begun by the second press is dropped.
    if (m_events->OnHitTest(pt) == HitArea::kCaption) {
      m_dragArea = HitArea::kClient;
      m_events->OnMouse(WM_NCLBUTTONDBLCLK, pt, 0, 0);
      return;
    }
    m_events->OnMouse(WM_LBUTTONDBLCLK, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  } else if (event->button() == Qt::RightButton) {
    // A right double click reaches the core as another right button-down.
    m_events->OnMouse(WM_RBUTTONDOWN, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  }
}

void SkinWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!m_events) return;
  // Drag tracking acts only while the left button is still held.
  if (m_dragArea != HitArea::kClient && (event->buttons() & Qt::LeftButton)) {
    const QPoint global = event->globalPosition().toPoint();
    if (!m_dragging) {
      // Motion below the platform's drag distance is ignored, so jitter between the clicks of a
      // double click starts no move.
      if ((global - m_dragStart).manhattanLength() < QApplication::startDragDistance()) return;
      m_dragging = true;
      if (BeginSystemDrag(m_dragArea, event->globalPosition())) {
        // The window manager moves the window from here on.
        m_dragArea = HitArea::kClient;
        m_dragging = false;
        return;
      }
    }
    DragTo(global);
    return;
  }
  const Point pt = ClientPoint(event->position());
  m_events->OnMouse(WM_MOUSEMOVE, pt, MouseKeys(event->buttons(), event->modifiers()), 0);
  // OnMouse may have destroyed the window and detached this widget, so m_events is checked again.
  if (m_events) UpdateCursor(pt);
}

void SkinWidget::wheelEvent(QWheelEvent* event) {
  if (!m_events) return;
  const int delta = event->angleDelta().y();
  // Only the vertical wheel counts; a purely horizontal scroll is dropped. The delta passes
  // through unchanged.
  if (delta == 0) return;
  m_events->OnMouse(WM_MOUSEWHEEL, ClientPoint(event->position()), MouseKeys(event->buttons(), event->modifiers()), delta);
}

void SkinWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (m_events) m_events->OnMouse(WM_MOUSELEAVE, {}, 0, 0);
}

void SkinWidget::keyPressEvent(QKeyEvent* event) {
  if (!m_events) return;
  const UINT mods = Modifiers(*event);
  // A key with no virtual-key code sends no WM_KEYDOWN, but its text still goes on below.
  if (const UINT vk = VirtualKey(*event)) m_events->OnKey(WM_KEYDOWN, vk, mods);
  // Typed text, as Windows' WM_CHAR: printable units only (Backspace,
  // Return, Tab and Escape act through their key codes), none while Alt
  // or Control is held.
  if (!m_events || (mods & (kModAlt | kModControl))) return;
  // m_events was checked again just above because OnKey may have detached the widget.
  const QString text = event->text();
  for (QChar ch : text) {
    const char16_t unit = ch.unicode();
    // Control units below 0x20 and DEL are dropped. A character outside the BMP arrives as two
    // surrogate units, each its own WM_CHAR.
    if (unit < 0x20 || unit == 0x7F) continue;
    if (!m_events) return;
    m_events->OnKey(WM_CHAR, unit, mods);
  }
}

void SkinWidget::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat releases are dropped, so a held key gives repeated WM_KEYDOWNs but a single
  // WM_KEYUP.
  if (!m_events || event->isAutoRepeat()) return;
  if (const UINT vk = VirtualKey(*event)) m_events->OnKey(WM_KEYUP, vk, Modifiers(*event));
}

void SkinWidget::inputMethodEvent(QInputMethodEvent* event) {
  if (!m_events) return;
  // The window is repainted only when the composition changes; PaintPreedit draws it.
  if (event->preeditString() != m_preedit) {
    m_preedit = event->preeditString();
    update();
  }
  for (QChar ch : event->commitString()) {
    if (!m_events) return;
    // Committed text goes out one UTF-16 unit at a time with no modifiers, and is not filtered for
    // control units.
    m_events->OnKey(WM_CHAR, ch.unicode(), 0);
  }
  event->accept();
}

QVariant SkinWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  CPaintManagerUI* manager = ManagerOf(m_hwnd);
  switch (query) {
    case Qt::ImEnabled:
      return manager && manager->FocusWantsKeys();
    case Qt::ImCursorRectangle:
      // Without a known caret, a 1x16 rect at the origin gives the candidate window a place.
      return ToQRect(m_caret.IsEmpty() ? Rect{0, 0, 1, 16} : m_caret);
    case Qt::ImHints: {
      auto* edit = manager ? dynamic_cast<CEditUI*>(manager->GetFocus()) : nullptr;
      // A focused password edit asks the input method for hidden, sensitive text with no
      // prediction.
      if (edit && edit->IsPasswordMode())
        return static_cast<int>(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
      return static_cast<int>(Qt::ImhNone);
    }
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void SkinWidget::ReportGeometry() {
  const Size size{width(), height()};
  // Size and position are each reported only when they differ from the last report. A detached
  // widget reports nothing and keeps its old values, and the corner mask is redone on every
  // reported size change.
  if (m_events && !(size == m_reportedSize)) {
    m_reportedSize = size;
    UpdateMask();
    m_events->OnResized(size);
  }
  const Point pos{x(), y()};
  if (m_events && !(pos == m_reportedPos)) {
    m_reportedPos = pos;
    m_events->OnMoved(pos);
  }
}

void SkinWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ReportGeometry();
}

void SkinWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ReportGeometry();
}

void SkinWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (!m_events) return;
  if (event->type() == QEvent::WindowStateChange) {
    UpdateMask();
    // Minimized is checked before maximized.
    const UINT state = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    m_events->OnStateChanged(state);
  } else if (event->type() == QEvent::ActivationChange) {
    m_events->OnActivate(isActiveWindow());
  }
}

void SkinWidget::closeEvent(QCloseEvent* event) {
  // The desktop asks; the window's own rules decide (the core destroys us).
  event->ignore();
  // The close is always refused here; the window goes only when the core destroys it.
  if (m_events) m_events->OnCloseRequest();
}

bool SkinWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // An empty tip hides any tooltip showing, and the event is consumed either way.
    const std::u16string tip = m_events ? m_events->OnToolTip(ClientPoint(help->pos())) : std::u16string();
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), ToQString(tip), this);
    return true;
  }
  return QWidget::event(event);
}

bool SkinWidget::focusNextPrevChild(bool next) {
  (void)next;
  // Returning false keeps Qt from moving focus, so Tab arrives as a key event.
  return false;  // Tab goes to the core, which moves its own focus.
}

}  // namespace tk::qt
