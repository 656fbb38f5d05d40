/*
 * Implements a progress bar and a slider built on it. CProgressUI keeps a value clamped to [min,
 * max] and paints the part of its track that the value fills; CSliderUI adds a thumb, mouse and
 * keyboard input, and a value-changed notification. Painting goes through FilledRect, which calls
 * the virtual TrackRect, so the slider's narrower track also moves the filled part and the thumb.
 * All user input goes through ChangeValue, which clamps through SetValue and sends
 * kNotifyValueChanged only when the value really changed.
 */
#include "ui/toolkit/slider.h"

#include <algorithm>

#include "ui/toolkit/attributes.h"
#include "ui/toolkit/notify.h"
#include "ui/toolkit/paint_manager.h"
#include "ui/toolkit/resources.h"

namespace tk {

namespace {

constexpr int kTrackThickness = 6;

Color ThemeColor(const CControlUI* control, std::u16string_view name, Color fallback) {
  // Colours are looked up by name in the control's skin resources; a control without resources, or
  // a name the skin lacks, gets the fallback.
  if (const SkinResources* res = ResourcesFor(control))
    if (auto c = res->FindColor(name)) return *c;
  return fallback;
}

}  // namespace

// ---- CProgressUI ----

std::u16string_view CProgressUI::GetClass() const { return u"Progress"; }

void CProgressUI::SetMinValue(int value) {
  m_nMin = value;
  // Raising min above max drags max along, and SetValue then clamps the value again: with min 0,
  // max 100 and value 50, SetMinValue(120) gives max 120 and value 120.
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  SetValue(m_nValue);
}

void CProgressUI::SetMaxValue(int value) {
  m_nMax = value;
  // In the same way, lowering max below min pulls min down with it.
  if (m_nMin > m_nMax) m_nMin = m_nMax;
  SetValue(m_nValue);
}

void CProgressUI::SetValue(int value) {
  value = std::clamp(value, m_nMin, m_nMax);
  // Setting the current value again neither repaints nor tells the paint manager anything.
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
  if (m_pManager) m_pManager->ControlChanged(this);
}

void CProgressUI::SetForeColor(Color c) {
  m_dwForeColor = c;
  Invalidate();
}

bool CProgressUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"min") {
    // A number that does not parse is ignored, but the attribute still counts as handled.
    if (auto v = ParseInt(value)) SetMinValue(*v);
  } else if (name == u"max") {
    if (auto v = ParseInt(value)) SetMaxValue(*v);
  } else if (name == u"value") {
    if (auto v = ParseInt(value)) SetValue(*v);
  } else if (name == u"forecolor") {
    if (auto c = ParseColorFor(this, value)) SetForeColor(*c);
  } else {
    return CControlUI::SetAttribute(name, value);
  }
  return true;
}

Rect CProgressUI::TrackRect() const {
  Rect r = m_rcItem;
  const int inset = m_nBorderSize;
  return Rect{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
}

Rect CProgressUI::FilledRect() const {
  Rect track = TrackRect();
  const int range = m_nMax - m_nMin;
  // The product is taken in 64 bits so that a wide track with a large range cannot overflow: a
  // width of 200, range 0 to 100 and value 25 give 200*25/100 = 50 pixels. A zero range fills
  // nothing.
  const int width = range > 0 ? static_cast<int>(static_cast<long long>(track.Width()) * (m_nValue - m_nMin) / range) : 0;
  return Rect{track.left, track.top, track.left + width, track.bottom};
}

void CProgressUI::PaintStatusImage(PaintList& list) {
  Rect filled = FilledRect();
  // An empty fill, as at the minimum, paints nothing.
  if (filled.Width() <= 0) return;
  const Color color = m_dwForeColor != kNoColor ? m_dwForeColor : ThemeColor(this, u"accent", 0xFF1F6FEB);
  list.AddFill(this, filled, IsEnabled() ? color : ThemeColor(this, u"text-disabled", 0xFFA0A8B5), m_cxyBorderRound);
}

// ---- CSliderUI ----

std::u16string_view CSliderUI::GetClass() const { return u"Slider"; }

// Steps below 1 become 1, so keys and the wheel always move the value.
void CSliderUI::SetStep(int step) { m_nStep = std::max(1, step); }

bool CSliderUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"step") {
    if (auto v = ParseInt(value)) SetStep(*v);
  } else if (name == u"thumbcolor") {
    if (auto c = ParseColorFor(this, value)) {
      m_dwThumbColor = *c;
      Invalidate();
    }
  } else if (name == u"thumbsize") {
    // A size that does not parse, or that has a zero or negative side, is ignored.
    if (auto s = ParseSize(value); s && s->cx > 0 && s->cy > 0) {
      m_szThumb = *s;
      Invalidate();
    }
  } else {
    return CProgressUI::SetAttribute(name, value);
  }
  return true;
}

void CSliderUI::ChangeValue(int value) {
  const int before = m_nValue;
  SetValue(value);
  // The notification carries the new clamped value; a request clamped back to the current value
  // sends nothing.
  if (m_nValue != before) SendNotify(kNotifyValueChanged, static_cast<WPARAM>(m_nValue));
}

// With the default 14-pixel thumb, a control spanning x 0 to 200 gets a track from 7 to 193.
Rect CSliderUI::TrackRect() const {
  // The thumb's centre reaches both ends of the track.
  const int half = m_szThumb.cx / 2;
  // The track is kTrackThickness (6) pixels high and centred vertically: a control from top 0 to
  // bottom 30 gives a track from 12 to 18.
  const int middle = (m_rcItem.top + m_rcItem.bottom) / 2;
  return Rect{m_rcItem.left + half, middle - kTrackThickness / 2, m_rcItem.right - half,
              middle - kTrackThickness / 2 + kTrackThickness};
}

Rect CSliderUI::ThumbRect() const {
  const Rect filled = FilledRect();
  const int middle = (m_rcItem.top + m_rcItem.bottom) / 2;
  // The thumb is centred on the fill's right edge, which is the track's left end at min and its
  // right end at max, so it stays within the control's width.
  const int left = filled.right - m_szThumb.cx / 2;
  const int top = middle - m_szThumb.cy / 2;
  return Rect{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

int CSliderUI::ValueAt(int x) const {
  const Rect track = TrackRect();
  // A track narrowed to nothing, when the control is no wider than the thumb, maps every point to
  // min.
  if (track.Width() <= 0) return m_nMin;
  const long long offset = std::clamp(x, track.left, track.right) - track.left;
  const long long range = m_nMax - m_nMin;
  // Points outside the track clamp to its ends, and adding half the width before dividing rounds
  // to the nearest value: an offset of 94 on a 186-wide track with range 100 gives (9400+93)/186 =
  // 51.
  return m_nMin + static_cast<int>((offset * range + track.Width() / 2) / track.Width());
}

void CSliderUI::DoEvent(TEventUI& event) {
  // A disabled slider ignores input and passes every event to the base control.
  if (!IsEnabled()) {
    CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case EventType::kButtonDown:
    case EventType::kDblClick:
      // Pressing captures the mouse, so later moves keep dragging, and the value jumps to the
      // pressed point at once.
      SetState(UISTATE_CAPTURED | UISTATE_PUSHED, true);
      ChangeValue(ValueAt(event.ptMouse.x));
      return;
    case EventType::kMouseMove:
      // A move without capture falls through to the base handling.
      if (m_uState & UISTATE_CAPTURED) {
        ChangeValue(ValueAt(event.ptMouse.x));
        return;
      }
      break;
    case EventType::kButtonUp:
      if (m_uState & UISTATE_CAPTURED) {
        SetState(UISTATE_CAPTURED | UISTATE_PUSHED, false);
        return;
      }
      break;
    case EventType::kScrollWheel:
      // Any positive wheel delta moves up one step and any other moves down one step, whatever the
      // size of the delta.
      ChangeValue(m_nValue + (static_cast<int>(event.wParam) > 0 ? m_nStep : -m_nStep));
      return;
    case EventType::kKeyDown: {
      // A page is a tenth of the range but at least one step: for range 0 to 100, a step of 1
      // gives 10 and a step of 15 gives 15.
      const int page = std::max(m_nStep, (m_nMax - m_nMin) / 10);
      switch (event.chKey) {
        case VK_LEFT:
        case VK_DOWN: ChangeValue(m_nValue - m_nStep); return;
        case VK_RIGHT:
        case VK_UP: ChangeValue(m_nValue + m_nStep); return;
        // Page Up raises the value and Page Down lowers it, while Left and Down both lower it by
        // one step.
        case VK_PRIOR: ChangeValue(m_nValue + page); return;
        case VK_NEXT: ChangeValue(m_nValue - page); return;
        case VK_HOME: ChangeValue(m_nMin); return;
        case VK_END: ChangeValue(m_nMax); return;
        default: break;
      }
      break;
    }
    default:
      break;
  }
  // Events not consumed above, unmatched keys included, reach the base control.
  CControlUI::DoEvent(event);
}

void CSliderUI::PaintStatusImage(PaintList& list) {
  const Rect track = TrackRect();
  const Size round{kTrackThickness / 2, kTrackThickness / 2};
  list.AddFill(this, track, ThemeColor(this, u"surface-pressed", 0xFFE2E8F0), round);
  const Rect filled = FilledRect();
  const Color accent = m_dwForeColor != kNoColor ? m_dwForeColor : ThemeColor(this, u"accent", 0xFF1F6FEB);
  const Color fill = IsEnabled() ? accent : ThemeColor(this, u"text-disabled", 0xFFA0A8B5);
  // The fill is skipped at the minimum, but the thumb is still drawn there.
  if (filled.Width() > 0) list.AddFill(this, filled, fill, round);
  const Rect thumb = ThumbRect();
  const Size thumbRound{m_szThumb.cx / 2, m_szThumb.cy / 2};
  list.AddFill(this, thumb, m_dwThumbColor != kNoColor ? m_dwThumbColor : ThemeColor(this, u"window", 0xFFFFFFFF),
               thumbRound);
  const bool focused = IsFocused();
  // Focus shows as a 2-pixel border in the accent colour in place of the 1-pixel neutral one.
  list.AddBorder(this, thumb, focused ? accent : ThemeColor(this, u"border-strong", 0xFFCBD2DD), focused ? 2 : 1,
                 thumbRound);
}

}  // namespace tk
