/*
 * Exposes the skin control tree of one window to Qt's accessibility framework. A factory hands Qt
 * a WindowAccessible for each registered skin widget; its only child is the root control's
 * ControlAccessible, and each ControlAccessible answers names, roles, states, children, actions,
 * values and text straight from the live CControlUI. WindowAccessibility maps controls to
 * registered interface ids, creates interfaces lazily in InterfaceFor, and turns the paint
 * manager's observer calls into Qt events: additions are batched and flushed later, removals
 * forget the whole subtree, and changes are found by comparing snapshots. Actions and edits from
 * assistive tools are posted to the UI thread and run inside a dispatch, and only if the control
 * is still registered under the same id.
 */
#include "ui/toolkit/qt/accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/qt/native_window.h"
#include "ui/toolkit/qt/qt_backend.h"

namespace tk::qt {
namespace {

// Reinterprets the UTF-16 code units directly as QChar without conversion; the size is passed, so
// the view need not be null-terminated.
QString ToQ(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// Strips the skin's text markup: each {n} becomes a space, then every tag made of braces around an
// optional slash, one lowercase letter and optional space-separated attributes is dropped. {n}
// also matches the tag pattern, so it must be replaced first to leave a space. Example:
// "{b}Hi{/b}{n}there" becomes "{b}Hi{/b} there", then "Hi there". The static expressions are
// compiled once.
QString StripMarkup(const QString& text) {
  static const QRegularExpression newline(QStringLiteral("\\{n\\}"));
  static const QRegularExpression tag(QStringLiteral("\\{/?[a-z](?:\\s[^}]*)?\\}"));
  QString out = text;
  out.replace(newline, QStringLiteral(" "));
  out.replace(tag, QString());
  return out;
}

// A label with HTML on shows markup; otherwise the nearest list ancestor decides through its item
// setting, and the loop returns at the first list it meets, so outer lists are never consulted.
// With no list ancestor the text is plain.
bool ShowsHtml(CControlUI* control) {
  if (auto* label = dynamic_cast<CLabelUI*>(control); label && label->IsShowHtml()) return true;
  for (CControlUI* p = control->GetParent(); p; p = p->GetParent())
    if (auto* list = dynamic_cast<CListUI*>(p)) return list->ItemShowHtml();
  return false;
}

QString VisibleText(CControlUI* control) {
  QString text = ToQ(control->GetText());
  return ShowsHtml(control) ? StripMarkup(text) : text;
}

bool IsListItem(CControlUI* c) { return dynamic_cast<IListItemUI*>(c) != nullptr; }

// A control counts as enabled only when it and every ancestor are, so a disabled container reads
// as disabling its whole subtree.
bool EnabledWithAncestors(CControlUI* c) {
  for (; c; c = c->GetParent())
    if (!c->IsEnabled()) return false;
  return true;
}

// The part of the control not cut away by its ancestors (scrolling).
Rect VisiblePart(CControlUI* c) {
  // Narrows the control's position by each ancestor in turn: a container's client rectangle, or
  // the ancestor's whole position when it is not a container or its client rectangle is empty. A
  // list item scrolled fully out of its list thus ends with no overlap.
  Rect r = c->GetPos();
  for (CControlUI* p = c->GetParent(); p; p = p->GetParent()) {
    CContainerUI* container = p->AsContainer();
    const Rect client = container ? container->GetClientRect() : Rect{};
    r = r.Intersect(client.IsEmpty() ? p->GetPos() : client);
  }
  return r;
}

// The texts of the shown labels inside a list item, for its name.
QString ItemText(CControlUI* item) {
  // Walks the item's subtree, skipping the item itself, and gathers the trimmed visible text of
  // shown labels that are neither buttons nor edits; the callback answers true once eight parts
  // are gathered, ending the search so long rows give a bounded name. Parts are joined with single
  // spaces.
  QStringList parts;
  item->FindControlIf([&](CControlUI* c) {
    if (c != item && c->IsShown() && dynamic_cast<CLabelUI*>(c) && !dynamic_cast<CButtonUI*>(c) &&
        !dynamic_cast<CEditUI*>(c)) {
      const QString t = VisibleText(c).trimmed();
      if (!t.isEmpty()) parts << t;
    }
    return parts.size() >= 8;
  });
  return parts.join(QLatin1Char(' '));
}

// Custom action names offered by list items, next to Qt's standard press and setFocus actions.
const QString kSelectAction = QStringLiteral("select");
const QString kActivateAction = QStringLiteral("activate");

// Runs an input event or an action the way user input runs: inside a
// dispatch, so a handler may remove the very control it came from.
template <typename Fn>
void Dispatch(CPaintManagerUI* manager, Fn&& fn) {
  // The Begin/EndDispatch bracket lets a handler remove its own control without it being deleted
  // under the running code; with no manager fn runs unbracketed.
  if (manager) manager->BeginDispatch();
  fn();
  if (manager) manager->EndDispatch();
}

}  // namespace

// ---------------------------------------------------------------------------
// One control.

class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface,
                          public QAccessibleValueInterface {
 public:
  // The values whose changes ControlChanged announces; each field is compared against the current
  // state and the whole snapshot is then replaced.
  struct Snapshot {
    QString name, description, text;
    int value = 0;
    bool shown = false, enabled = true, checked = false, selected = false;
  };

  // Starts with id 0 and no snapshot; InterfaceFor registers it with Qt and then calls SetId.
  ControlAccessible(WindowAccessibility* tree, CControlUI* control) : m_tree(tree), m_control(control) {}

  // The snapshot is the baseline for later ControlChanged comparisons; it is taken after the id is
  // stored because Take reads through text(), which answers only when IsLive accepts this id.
  void SetId(QAccessible::Id id) {
    m_id = id;
    m_snapshot = Take();
  }
  CControlUI* Control() const { return m_control; }
  Snapshot& LastSnapshot() { return m_snapshot; }
  // After Detach isValid is false for good, so every query answers empty and Later posts nothing;
  // Shutdown and Forget call it before Qt deletes the interface.
  void Detach() { m_tree = nullptr; }

  // Reads through the same accessors Qt queries, so the stored name and description equal what
  // text() reported; edit text is taken masked in password mode, so a password change shows as a
  // text update of mask characters only.
  Snapshot Take() const {
    Snapshot s;
    s.name = text(QAccessible::Name);
    s.description = text(QAccessible::Description);
    s.shown = m_control->IsShown();
    s.enabled = EnabledWithAncestors(m_control);
    if (auto* option = dynamic_cast<COptionUI*>(m_control)) s.checked = option->IsSelected();
    if (auto* item = dynamic_cast<IListItemUI*>(m_control)) s.selected = item->IsSelected();
    if (Edit()) s.text = DisplayedText();
    if (auto* bar = Bar()) s.value = bar->GetValue();
    return s;
  }

  // ---- QAccessibleInterface ----
  bool isValid() const override { return m_tree && m_tree->IsLive(m_control, m_id); }
  // No QObject stands behind a control, so Qt reaches it only through its registered id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return m_tree && m_tree->Widget() ? m_tree->Widget()->windowHandle() : nullptr;
  }

  // List bodies are skipped, so items report the list itself; the root, having no control parent,
  // reports the skin widget's own interface.
  QAccessibleInterface* parent() const override {
    if (!isValid()) return nullptr;
    if (CControlUI* p = WindowAccessibility::AccessibleParent(m_control)) return m_tree->InterfaceFor(p);
    return QAccessible::queryAccessibleInterface(m_tree->Widget());
  }
  // A browser whose page widget exists has exactly one child, the engine's interface for that
  // page; otherwise children come from AccessibleChildren and interfaces are created on demand.
  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0) return nullptr;
    if (QWidget* page = WebPage()) return index == 0 ? QAccessible::queryAccessibleInterface(page) : nullptr;
    const auto children = WindowAccessibility::AccessibleChildren(m_control);
    return index < static_cast<int>(children.size()) ? m_tree->InterfaceFor(children[index]) : nullptr;
  }
  int childCount() const override {
    if (!isValid()) return 0;
    if (WebPage()) return 1;
    return static_cast<int>(WindowAccessibility::AccessibleChildren(m_control).size());
  }
  // Uses ExistingInterface, not InterfaceFor, so asking never registers anything; a child that has
  // no interface yet cannot match and gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!isValid() || !child) return -1;
    if (QWidget* page = WebPage()) return QAccessible::queryAccessibleInterface(page) == child ? 0 : -1;
    const auto children = WindowAccessibility::AccessibleChildren(m_control);
    for (int i = 0; i < static_cast<int>(children.size()); ++i)
      if (m_tree->ExistingInterface(children[i]) == child) return i;
    return -1;
  }
  // Coordinates are on the screen; returns the first shown child, in child order, whose visible
  // part contains the point, looking one level down only.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    for (CControlUI* c : WindowAccessibility::AccessibleChildren(m_control)) {
      if (!c->IsShown()) continue;
      if (GlobalRect(VisiblePart(c)).contains(x, y)) return m_tree->InterfaceFor(c);
    }
    return nullptr;
  }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      // Edits are named by their prompt text, else their tooltip, never their content, which is
      // the Value. Container list items are named by ItemText; labels, list items and combos by
      // trimmed visible text; all other controls get no text name. An empty name falls back to the
      // tooltip.
      case QAccessible::Name: {
        if (auto* edit = Edit()) {
          if (!edit->GetPromptText().empty()) return ToQ(edit->GetPromptText());
          return ToQ(edit->GetToolTip());
        }
        QString name = IsListItem(m_control) && m_control->AsContainer() ? ItemText(m_control) : VisibleText(m_control);
        if (dynamic_cast<CLabelUI*>(m_control) || IsListItem(m_control) || dynamic_cast<CComboUI*>(m_control))
          name = name.trimmed();
        else
          name.clear();  // a container's text is not shown
        if (name.isEmpty()) name = ToQ(m_control->GetToolTip());
        return name;
      }
      case QAccessible::Description:
        // The description is the control's skin name, the same value role() uses to choose
        // Grouping over Client.
        return ToQ(m_control->GetName());
      // Edits give the displayed text (masked in password mode), combos their text, and progress
      // bars and sliders their number as a decimal string.
      case QAccessible::Value:
        if (Edit()) return DisplayedText();
        if (dynamic_cast<CComboUI*>(m_control)) return ToQ(m_control->GetText());
        if (auto* bar = Bar()) return QString::number(bar->GetValue());
        return {};
      case QAccessible::Help:
        return ToQ(m_control->GetToolTip());
      default:
        return {};
    }
  }
  // Setting the Value of an edit replaces all of its displayed text through replaceText, so it
  // runs later and as typing would.
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value && Edit()) replaceText(0, characterCount(), text);
  }

  // The screen rectangle of the visible part; when that is empty, as for a control scrolled fully
  // away, the full position is used so the control still has a place.
  QRect rect() const override {
    if (!isValid()) return {};
    const Rect visible = VisiblePart(m_control);
    return GlobalRect(visible.IsEmpty() ? m_control->GetPos() : visible);
  }

  // The first cast that matches decides, so a control passing several casts gets the earliest
  // role. An option with an empty group is a CheckBox and with a group a RadioButton; a child of a
  // tab layout is a PageTab; a container named in the skin is a Grouping and an unnamed one a
  // Client; a non-container with a background image is a Graphic.
  QAccessible::Role role() const override {
    CControlUI* c = m_control;
    if (!isValid()) return QAccessible::NoRole;
    if (dynamic_cast<CEditUI*>(c)) return QAccessible::EditableText;
    if (dynamic_cast<CSliderUI*>(c)) return QAccessible::Slider;
    if (dynamic_cast<CProgressUI*>(c)) return QAccessible::ProgressBar;
    if (dynamic_cast<CComboUI*>(c)) return QAccessible::ComboBox;
    if (dynamic_cast<CListUI*>(c)) return QAccessible::List;
    if (IsListItem(c)) return QAccessible::ListItem;
    if (dynamic_cast<CCheckBoxUI*>(c)) return QAccessible::CheckBox;
    if (auto* option = dynamic_cast<COptionUI*>(c))
      return option->GetGroup().empty() ? QAccessible::CheckBox : QAccessible::RadioButton;
    if (dynamic_cast<CButtonUI*>(c)) return QAccessible::PushButton;
    if (dynamic_cast<CTabLayoutUI*>(c)) return QAccessible::PageTabList;
    if (c->GetParent() && dynamic_cast<CTabLayoutUI*>(c->GetParent())) return QAccessible::PageTab;
    if (dynamic_cast<CWebBrowserUI*>(c)) return QAccessible::WebDocument;
    if (dynamic_cast<CLabelUI*>(c)) return QAccessible::StaticText;
    if (c->AsContainer()) return c->GetName().empty() ? QAccessible::Client : QAccessible::Grouping;
    if (!c->GetBkImage().empty()) return QAccessible::Graphic;
    return c->GetName().empty() ? QAccessible::Client : QAccessible::Grouping;
  }

  // An interface no longer valid reports only the invalid flag and reads no control state.
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    CControlUI* c = m_control;
    const bool shown = c->IsShown();
    // Qt's bridge drops "visible" along with "showing" for offscreen
    // controls; a list item scrolled out of view stays findable.
    s.invisible = !shown;
    s.offscreen = !shown;
    s.disabled = !EnabledWithAncestors(c);
    s.focusable = c->IsFocusable();
    s.focused = c->IsFocused();
    s.hotTracked = (c->GetState() & UISTATE_HOT) != 0;
    s.pressed = (c->GetState() & UISTATE_PUSHED) != 0;
    if (auto* option = dynamic_cast<COptionUI*>(c)) {
      s.checkable = true;
      s.checked = option->IsSelected();
    }
    if (auto* item = dynamic_cast<IListItemUI*>(c)) {
      s.selectable = true;
      s.selected = item->IsSelected();
      s.expandable = false;
    }
    // A child of a tab layout is selectable, and selected when its index in the layout equals the
    // current selection, i.e. it is the page being shown.
    if (auto* tabs = c->GetParent() ? dynamic_cast<CTabLayoutUI*>(c->GetParent()) : nullptr) {
      s.selectable = true;
      s.selected = tabs->GetCurSel() == tabs->GetItemIndex(c);
    }
    // Multi-line is inferred from the rich-edit type alone; only non-button labels are marked
    // read-only outside edits.
    if (auto* edit = Edit()) {
      s.editable = !edit->IsReadOnly();
      s.readOnly = edit->IsReadOnly();
      s.passwordEdit = edit->IsPasswordMode();
      s.multiLine = dynamic_cast<CRichEditUI*>(c) != nullptr;
      s.selectableText = true;
    } else if (dynamic_cast<CLabelUI*>(c) && !dynamic_cast<CButtonUI*>(c)) {
      s.readOnly = true;
    }
    return s;
  }

  // Actions are always offered; text only for labels that are not buttons; editable text only for
  // edits; values only for progress bars, sliders among them when they pass that cast.
  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface*>(this);
      case QAccessible::TextInterface:
        if (HasText()) return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
      case QAccessible::EditableTextInterface:
        if (Edit()) return static_cast<QAccessibleEditableTextInterface*>(this);
        return nullptr;
      case QAccessible::ValueInterface:
        if (Bar()) return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
      default:
        return nullptr;
    }
  }

  // ---- Actions ----
  QStringList actionNames() const override {
    // List items offer select and activate, edits setFocus, buttons and combos press, all others
    // nothing; doAction accepts only names listed here.
    if (!isValid()) return {};
    CControlUI* c = m_control;
    if (IsListItem(c)) return {kSelectAction, kActivateAction};
    if (Edit()) return {setFocusAction()};
    if (dynamic_cast<CButtonUI*>(c) || dynamic_cast<CComboUI*>(c)) return {pressAction()};
    return {};
  }
  QString localizedActionName(const QString& name) const override {
    // The two custom actions have fixed localized labels; every other name uses Qt's own.
    if (name == kSelectAction) return QStringLiteral("选择");
    if (name == kActivateAction) return QStringLiteral("打开");
    return QAccessibleActionInterface::localizedActionName(name);
  }
  QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
  // Runs later on the UI thread, with the name captured by value since the posted task outlives
  // this call. Select on an item whose direct parent is a combo chooses it through the combo;
  // select on any other item is a mouse press; activate calls Activate; setFocus focuses; press
  // drops a combo down and activates anything else.
  void doAction(const QString& name) override {
    if (!isValid() || !actionNames().contains(name)) return;
    Later([name](CControlUI* c, CPaintManagerUI* manager) {
      Dispatch(manager, [&] {
        auto* item = dynamic_cast<IListItemUI*>(c);
        auto* combo = item ? dynamic_cast<CComboUI*>(c->GetParent()) : nullptr;
        if (name == kSelectAction && combo) {
          combo->SelectItem(item->GetIndex());  // as choosing it from the drop-down
        } else if (name == kSelectAction) {
          PressLikeMouse(c, manager);
        } else if (name == kActivateAction) {
          c->Activate();
        } else if (name == QAccessibleActionInterface::setFocusAction()) {
          c->SetFocus();
        } else if (auto* combo = dynamic_cast<CComboUI*>(c)) {
          combo->DropDown();
        } else {
          c->Activate();
        }
      });
    });
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // ---- Value (sliders and level bars; a slider is set as the user sets it) ----
  QVariant currentValue() const override {
    auto* bar = Bar();
    return bar ? QVariant(bar->GetValue()) : QVariant();
  }
  // Only sliders can be set. The posted task checks the type again and refuses when the slider or
  // any ancestor is disabled, then changes the value inside a dispatch, as a user drag would.
  void setCurrentValue(const QVariant& value) override {
    if (!dynamic_cast<CSliderUI*>(Bar())) return;
    const int v = value.toInt();
    Later([v](CControlUI* c, CPaintManagerUI* manager) {
      auto* slider = dynamic_cast<CSliderUI*>(c);
      if (!slider || !EnabledWithAncestors(slider)) return;
      Dispatch(manager, [&] { slider->ChangeValue(v); });
    });
  }
  QVariant maximumValue() const override {
    auto* bar = Bar();
    return bar ? QVariant(bar->GetMaxValue()) : QVariant();
  }
  QVariant minimumValue() const override {
    auto* bar = Bar();
    return bar ? QVariant(bar->GetMinValue()) : QVariant();
  }
  // Only a slider has a step; plain progress bars report none.
  QVariant minimumStepSize() const override {
    auto* slider = dynamic_cast<CSliderUI*>(Bar());
    return slider ? QVariant(slider->GetStep()) : QVariant();
  }

  // ---- Text ----
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  // No text selection is ever reported; addSelection and setCursorPosition set one through
  // setSelection instead.
  int selectionCount() const override { return 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int) override {}
  // The selection index is ignored, as there is only one; the range is applied later, and only to
  // edits.
  void setSelection(int, int startOffset, int endOffset) override {
    Later([startOffset, endOffset](CControlUI* c, CPaintManagerUI*) {
      if (auto* edit = dynamic_cast<CEditUI*>(c)) edit->SetSel(startOffset, endOffset);
    });
  }
  int cursorPosition() const override {
    auto* edit = Edit();
    return edit ? edit->GetCaret() : 0;
  }
  void setCursorPosition(int position) override { setSelection(0, position, position); }
  // Start is clamped into the text, a negative end means its end, and any other end is clamped
  // between start and the length. With "hello": (2,-1) gives "llo", (4,99) gives "o", (7,9) gives
  // "".
  QString text(int startOffset, int endOffset) const override {
    const QString t = DisplayedText();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(t.size()));
    endOffset = endOffset < 0 ? static_cast<int>(t.size()) : std::clamp(endOffset, startOffset, static_cast<int>(t.size()));
    return t.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(DisplayedText().size()); }
  // Approximates by splitting the control's rectangle evenly among the characters, with the offset
  // clamped into range and a width of at least 1. Example: 100 wide at left 10 with 4 characters
  // gives w = 25, and offset 2 starts at 60; empty text counts as one character covering the whole
  // rectangle.
  QRect characterRect(int offset) const override {
    const QRect r = rect();
    const int count = std::max(1, characterCount());
    const int w = r.width() / count;
    return QRect(r.left() + w * std::clamp(offset, 0, count - 1), r.top(), std::max(1, w), r.height());
  }
  // No per-character hit testing: every point gives -1.
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // One attribute run covering the whole text, with no attributes.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // ---- Editable text (as typed: focus first, limits of the edit apply) ----
  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // The text is converted now because the QString reference does not outlive this call. The posted
  // task refuses read-only edits and edits whose own flag is disabled, then focuses first, as
  // typing needs, selects the range and replaces the selection so the edit's own limits apply.
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    const std::u16string value = text.toStdU16String();
    Later([startOffset, endOffset, value](CControlUI* c, CPaintManagerUI* manager) {
      auto* edit = dynamic_cast<CEditUI*>(c);
      if (!edit || edit->IsReadOnly() || !edit->IsEnabled()) return;
      Dispatch(manager, [&] {
        if (!edit->IsFocused()) edit->SetFocus();
        edit->SetSel(startOffset, endOffset);
        edit->ReplaceSel(value);
      });
    });
  }

 private:
  // Both return null for an invalid interface, so callers need no separate validity check.
  CEditUI* Edit() const { return isValid() ? dynamic_cast<CEditUI*>(m_control) : nullptr; }
  CProgressUI* Bar() const { return isValid() ? dynamic_cast<CProgressUI*>(m_control) : nullptr; }
  // The engine's view of a browser control, once its page was shown: the
  // page itself is reachable through it.
  QWidget* WebPage() const {
    // Null until the browser has a native view with an engine widget.
    auto* browser = dynamic_cast<CWebBrowserUI*>(m_control);
    return browser ? WebViewWidget(browser->GetNativeView()) : nullptr;
  }
  bool HasText() const {
    return isValid() && dynamic_cast<CLabelUI*>(m_control) && !dynamic_cast<CButtonUI*>(m_control);
  }
  // In password mode the text becomes one mask character per character, so a reader learns the
  // length but not the content; other controls give their visible text with markup stripped.
  QString DisplayedText() const {
    if (!isValid()) return {};
    if (auto* edit = dynamic_cast<CEditUI*>(m_control)) {
      const std::u16string t = edit->GetText();
      if (edit->IsPasswordMode()) return QString(static_cast<qsizetype>(t.size()), QChar(0x25CF));
      return ToQ(t);
    }
    return VisibleText(m_control);
  }
  // Maps the top-left corner through the skin widget to screen coordinates and keeps the size;
  // empty once detached or without a widget.
  QRect GlobalRect(const Rect& r) const {
    QWidget* w = m_tree ? m_tree->Widget() : nullptr;
    if (!w) return {};
    return QRect(w->mapToGlobal(QPoint(r.left, r.top)), QSize(r.Width(), r.Height()));
  }

  // Runs fn on the UI thread later, if the control is still there then.
  template <typename Fn>
  void Later(Fn fn) const {
    // Captures tree, control and id by value, not this, since Qt may delete the interface before
    // the task runs. The QPointer drops the task when the widget is gone, and IsLive with the same
    // id drops it when the control was removed or its address now belongs to a newly registered
    // control.
    if (!isValid()) return;
    WindowAccessibility* tree = m_tree;
    CControlUI* control = m_control;
    const QAccessible::Id id = m_id;
    QPointer<QWidget> widget = tree->Widget();
    PostToUiThread([widget, tree, control, id, fn = std::move(fn)] {
      if (!widget || !tree->IsLive(control, id)) return;
      // A window whose input is held (it waits for a request) takes no
      // presses or typing from assistive tools either.
      CPaintManagerUI* manager = tree->Manager();
      if (CWindowWnd* window = manager ? CWindowWnd::FromHandle(manager->GetPaintWindow()) : nullptr;
          window != nullptr && window->IsInputHeld()) {
        return;
      }
      fn(control, manager);
    });
  }

  // What a press of the left button on the control does.
  static void PressLikeMouse(CControlUI* c, CPaintManagerUI* manager) {
    // Sends a left-button down and then up at the control's centre straight to its DoEvent; the
    // timestamp comes from the toolkit clock when there is a manager, else 0.
    TEventUI event;
    event.pSender = c;
    event.ptMouse = c->GetPos().Center();
    event.dwTimestamp = manager ? CPaintManagerUI::Now() : 0;
    event.Type = EventType::kButtonDown;
    event.wParam = MK_LBUTTON;
    c->DoEvent(event);
    event.Type = EventType::kButtonUp;
    event.wParam = 0;
    c->DoEvent(event);
  }

  // Null after Detach, which makes every query answer empty.
  WindowAccessibility* m_tree;
  CControlUI* m_control;
  // 0 until SetId stores the id Qt assigned.
  QAccessible::Id m_id = 0;
  // The state last announced, compared by ControlChanged.
  Snapshot m_snapshot;
};

// ---------------------------------------------------------------------------
// The window.

namespace {

// A window-role wrapper for a skin widget whose only child is the root control's interface; the
// tree is looked up through the registry on each call, so a widget without accessibility reports
// no children.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(SkinWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}

  WindowAccessibility* Tree() const { return SkinWidget::AccessibilityOf(object()); }
  int childCount() const override {
    WindowAccessibility* tree = Tree();
    return tree && tree->Root() ? 1 : 0;
  }
  QAccessibleInterface* child(int index) const override {
    WindowAccessibility* tree = Tree();
    return index == 0 && tree ? tree->InterfaceFor(tree->Root()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    WindowAccessibility* tree = Tree();
    return tree && child && tree->ExistingInterface(tree->Root()) == child ? 0 : -1;
  }
  // The root is returned only when the point lies inside its rectangle.
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* root = child(0);
    return root && root->rect().contains(x, y) ? root : nullptr;
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  // Qt asks about every object that takes the focus, the embedded browser's
  // items too, some of them while they are being torn down: only the
  // registry of live skin widgets is consulted, never the object's type.
  if (!SkinWidget::AccessibilityOf(object)) return nullptr;
  // The registry check above is what allows the static cast.
  return new WindowAccessible(static_cast<SkinWidget*>(object));
}

}  // namespace

// Installs the factory once per process; later calls do nothing.
void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

// ---------------------------------------------------------------------------
// WindowAccessibility

WindowAccessibility::WindowAccessibility(QWidget* widget, HWND hwnd)
    : m_widget(widget), m_hwnd(hwnd), m_alive(std::make_shared<bool>(true)) {}

// Shutdown returns at once when already run, so an explicit earlier call is harmless.
WindowAccessibility::~WindowAccessibility() { Shutdown(); }

// Flips the shared alive flag so already posted flushes do nothing, drops pending additions, and
// empties the map before releasing interfaces so IsLive fails for every id; each interface is
// detached before Qt deletes it, iterating a copy of the old map.
void WindowAccessibility::Shutdown() {
  if (m_shutdown) return;
  m_shutdown = true;
  *m_alive = false;
  m_pending.clear();
  const auto ids = m_ids;
  m_ids.clear();
  for (const auto& [control, id] : ids) {
    if (auto* iface = static_cast<ControlAccessible*>(QAccessible::accessibleInterface(id))) iface->Detach();
    QAccessible::deleteAccessibleInterface(id);
  }
}

// Events are produced only while Qt's accessibility is active and this tree is not shut down.
bool WindowAccessibility::Active() const { return !m_shutdown && QAccessible::isActive(); }

// Looked up through the window handle on each call; null after shutdown or when no window is
// registered under the handle.
CPaintManagerUI* WindowAccessibility::Manager() const {
  if (m_shutdown) return nullptr;
  CWindowWnd* window = CWindowWnd::FromHandle(m_hwnd);
  return window ? window->GetPaintManager() : nullptr;
}

CControlUI* WindowAccessibility::Root() const {
  CPaintManagerUI* manager = Manager();
  return manager ? manager->GetRoot() : nullptr;
}

// Live means still mapped and under the same id; during registration the id is 0, matching an
// interface whose id is not yet stored.
bool WindowAccessibility::IsLive(const CControlUI* control, QAccessible::Id id) const {
  if (m_shutdown) return false;
  auto it = m_ids.find(control);
  return it != m_ids.end() && it->second == id;
}

QAccessibleInterface* WindowAccessibility::ExistingInterface(const CControlUI* control) const {
  auto it = m_ids.find(control);
  return it == m_ids.end() ? nullptr : QAccessible::accessibleInterface(it->second);
}

// Creates interfaces lazily and only for controls of this window's tree. The map holds 0 before
// registering because Qt may ask isValid while registering; the assigned id then replaces it and
// becomes the interface's own.
QAccessibleInterface* WindowAccessibility::InterfaceFor(CControlUI* control) {
  if (!control || m_shutdown) return nullptr;
  if (QAccessibleInterface* existing = ExistingInterface(control)) return existing;
  // Only controls of this window's tree get an identity.
  CPaintManagerUI* manager = Manager();
  if (!manager || control->GetManager() != manager) return nullptr;
  auto* iface = new ControlAccessible(this, control);
  m_ids[control] = 0;  // live while registering (isValid is asked)
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
  m_ids[control] = id;
  iface->SetId(id);
  return iface;
}

// List bodies are left out of the accessible tree, so a list's items report the list as parent;
// only one body level is skipped.
CControlUI* WindowAccessibility::AccessibleParent(CControlUI* control) {
  CControlUI* parent = control->GetParent();
  if (parent && dynamic_cast<CListBodyUI*>(parent)) parent = parent->GetParent();
  return parent;
}

// A list exposes its header when visible, then its items by index with null slots skipped, never
// the body; another container exposes its children; any other control none.
std::vector<CControlUI*> WindowAccessibility::AccessibleChildren(CControlUI* control) {
  std::vector<CControlUI*> out;
  if (auto* list = dynamic_cast<CListUI*>(control)) {
    if (CListHeaderUI* header = list->GetHeader(); header && header->IsVisible()) out.push_back(header);
    const int count = list->GetCount();
    out.reserve(out.size() + static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i)
      if (CControlUI* item = list->GetItemAt(i)) out.push_back(item);
    return out;
  }
  if (CContainerUI* container = control->AsContainer()) out = container->Children();
  return out;
}

// At most one flush is pending at a time. The task captures raw this, so the weak alive flag and
// the QPointer make it do nothing once the tree is shut down or the widget is gone.
void WindowAccessibility::ScheduleFlush() {
  if (m_flushScheduled) return;
  m_flushScheduled = true;
  std::weak_ptr<bool> alive = m_alive;
  QPointer<QWidget> widget = m_widget;
  PostToUiThread([this, alive, widget] {
    if (alive.expired() || !*alive.lock() || !widget) return;
    Flush();
  });
}

// Keeps only pending controls with no pending accessible ancestor, so each added subtree is
// announced once: if a container and its child are both pending, only the container gets
// ObjectCreated. Inactive trees just drop what is pending.
void WindowAccessibility::Flush() {
  m_flushScheduled = false;
  if (!Active()) {
    m_pending.clear();
    return;
  }
  std::vector<CControlUI*> tops;
  for (CControlUI* c : m_pending) {
    CControlUI* parent = AccessibleParent(c);
    bool coveredByPending = false;
    for (CControlUI* p = parent; p; p = AccessibleParent(p))
      if (m_pending.count(p)) {
        coveredByPending = true;
        break;
      }
    if (!coveredByPending) tops.push_back(c);
  }
  m_pending.clear();
  for (CControlUI* c : tops) {
    if (QAccessibleInterface* iface = InterfaceFor(c)) {
      QAccessibleEvent event(iface, QAccessible::ObjectCreated);
      QAccessible::updateAccessibility(&event);
    }
  }
}

// Additions are batched and announced from a later UI-thread turn; nothing is queued while
// inactive.
void WindowAccessibility::ControlAdded(CControlUI* control) {
  if (!Active()) return;
  m_pending.insert(control);
  ScheduleFlush();
}

// The map entry goes before the interface is deleted, so it is already invalid then; Detach keeps
// any late call from reaching the tree.
void WindowAccessibility::Forget(CControlUI* control) {
  m_pending.erase(control);
  auto it = m_ids.find(control);
  if (it == m_ids.end()) return;
  const QAccessible::Id id = it->second;
  m_ids.erase(it);
  if (auto* iface = static_cast<ControlAccessible*>(QAccessible::accessibleInterface(id))) iface->Detach();
  QAccessible::deleteAccessibleInterface(id);
}

// Controls never given an interface are only dropped from the pending set.
void WindowAccessibility::ControlRemoved(CControlUI* control) {
  if (m_shutdown) return;
  m_pending.erase(control);
  if (m_ids.find(control) == m_ids.end()) return;
  // Announced for the top of the removed subtree only (its parent is still
  // known); the interfaces of the whole subtree go.
  CControlUI* parent = AccessibleParent(control);
  // ObjectDestroyed is sent only when the parent still has an interface; the callback answers
  // false so the whole subtree is visited, and the control itself is forgotten last, after the
  // event that needed its interface.
  const bool parentStays = parent && m_ids.count(parent);
  if (Active() && parentStays) {
    if (QAccessibleInterface* iface = ExistingInterface(control)) {
      QAccessibleEvent event(iface, QAccessible::ObjectDestroyed);
      QAccessible::updateAccessibility(&event);
    }
  }
  control->FindControlIf([this](CControlUI* c) {
    Forget(c);
    return false;
  });
  Forget(control);
}

// Controls without an interface are ignored, so nothing is reported until a reader has asked about
// them. One event goes out per changed field: show or hide, name, description, state changes for
// enabled and checked, selection add or remove, a text update with old and new text, and a value
// change; the new snapshot then becomes the baseline.
void WindowAccessibility::ControlChanged(CControlUI* control) {
  if (!Active()) return;
  auto it = m_ids.find(control);
  if (it == m_ids.end()) return;
  auto* iface = static_cast<ControlAccessible*>(QAccessible::accessibleInterface(it->second));
  if (!iface) return;
  ControlAccessible::Snapshot& last = iface->LastSnapshot();
  const ControlAccessible::Snapshot now = iface->Take();
  if (now.shown != last.shown) {
    QAccessibleEvent event(iface, now.shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&event);
  }
  if (now.name != last.name) {
    QAccessibleEvent event(iface, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  if (now.description != last.description) {
    QAccessibleEvent event(iface, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
  if (now.enabled != last.enabled) {
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(iface, changed);
    QAccessible::updateAccessibility(&event);
  }
  if (now.checked != last.checked) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(iface, changed);
    QAccessible::updateAccessibility(&event);
  }
  if (now.selected != last.selected) {
    QAccessibleEvent event(iface, now.selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
  }
  if (now.text != last.text) {
    QAccessibleTextUpdateEvent event(iface, 0, last.text, now.text);
    QAccessible::updateAccessibility(&event);
  }
  if (now.value != last.value) {
    QAccessibleValueChangeEvent event(iface, now.value);
    QAccessible::updateAccessibility(&event);
  }
  last = now;
}

void WindowAccessibility::FocusChanged(CControlUI* control) {
  // Null focus sends nothing. An interface is created if needed, since focus can land on a control
  // no reader has asked about.
  if (!Active() || !control) return;
  if (QAccessibleInterface* iface = InterfaceFor(control)) {
    QAccessibleEvent event(iface, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace tk::qt
