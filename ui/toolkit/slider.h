// CProgressUI and CSliderUI: a bar that shows a value between a minimum and
// a maximum (a level meter), and the same bar with a thumb that the user
// moves with the mouse or the keyboard (a volume control).
//
// Skin elements "Progress" and "Slider". Attributes: min, max, value,
// forecolor (the filled part; default the theme's accent), and for sliders
// step (arrow keys; default 1), thumbcolor, thumbsize ("cx,cy").
// A slider sends "valuechanged" whenever the user changes its value
// (SetValue from code sends nothing); dragging sends one per new value.
#pragma once

#include "ui/toolkit/control.h"

namespace tk {

inline constexpr std::u16string_view kNotifyValueChanged = u"valuechanged";

class CProgressUI : public CControlUI {
 public:
  std::u16string_view GetClass() const override;

  int GetMinValue() const { return m_nMin; }
  int GetMaxValue() const { return m_nMax; }
  int GetValue() const { return m_nValue; }
  // The value is kept inside [min, max].
  void SetMinValue(int value);
  void SetMaxValue(int value);
  void SetValue(int value);
  Color GetForeColor() const { return m_dwForeColor; }
  void SetForeColor(Color c);

  bool SetAttribute(std::u16string_view name, std::u16string_view value) override;

 protected:
  void PaintStatusImage(PaintList& list) override;
  // The bar's track (the control less its border and the thumb's margin).
  virtual Rect TrackRect() const;
  // The filled part of the track for the current value.
  Rect FilledRect() const;

  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  Color m_dwForeColor = kNoColor;
};

class CSliderUI : public CProgressUI {
 public:
  std::u16string_view GetClass() const override;
  bool IsFocusable() const override { return IsEnabled(); }

  int GetStep() const { return m_nStep; }
  void SetStep(int step);

  void DoEvent(TEventUI& event) override;
  bool SetAttribute(std::u16string_view name, std::u16string_view value) override;

  // Sets the value as the user would: sends "valuechanged" when it changed.
  void ChangeValue(int value);

 protected:
  void PaintStatusImage(PaintList& list) override;
  Rect TrackRect() const override;

 private:
  int ValueAt(int x) const;
  Rect ThumbRect() const;

  int m_nStep = 1;
  Size m_szThumb{14, 14};
  Color m_dwThumbColor = kNoColor;
};

}  // namespace tk
