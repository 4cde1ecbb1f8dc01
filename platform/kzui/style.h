// The computed style of an element: every property the engine lays out and paints with, lengths already in
// pixels or percentages.
#pragma once

#include <stdint.h>

#include <string>

namespace kzui {

class Font;

enum class Display : uint8_t { None, Block, Inline, InlineBlock };
enum class Position : uint8_t { Static, Relative, Absolute };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class WhiteSpace : uint8_t { Normal, NoWrap, Pre, PreWrap };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class Repeat : uint8_t { Repeat, RepeatX, RepeatY, NoRepeat };
enum class Cursor : uint8_t { Auto, Default, Pointer, Text };
enum class FloatSide : uint8_t { None, Left, Right };
enum class Clear : uint8_t { None, Left, Right, Both };
// Shift: the baseline raised by vertical_shift (lengths, percentages of the line height, sub and super).
enum class VerticalAlign : uint8_t { Baseline, Middle, Top, Bottom, TextTop, TextBottom, Shift };

struct Length {
  // Number: a bare factor (of a unitless line-height), kept as such so that children scale it by their own
  // font size.
  enum Unit : uint8_t { Auto, Px, Percent, Number };
  Unit unit = Auto;
  float value = 0;

  static Length Pixels(float v) { return Length{Px, v}; }
  bool is_auto() const { return unit == Auto; }
  // Pixels for a percentage base; autoValue when auto.
  int Resolve(int base, int autoValue) const {
    if (unit == Px) return static_cast<int>(value + (value >= 0 ? 0.5f : -0.5f));
    if (unit == Percent) return static_cast<int>(base * value / 100.0f);
    return autoValue;
  }
};

enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// A string kept once for the whole process, for style values that many elements share (font families,
// image URIs): copied and compared as a pointer. The empty string is the empty atom.
class Atom {
 public:
  Atom() = default;
  explicit Atom(const std::wstring& s);
  const std::wstring& str() const;
  operator const std::wstring&() const { return str(); }
  bool empty() const { return p_ == nullptr; }
  void clear() { p_ = nullptr; }
  bool operator==(const Atom& o) const { return p_ == o.p_; }
  bool operator!=(const Atom& o) const { return p_ != o.p_; }
  const void* id() const { return p_; }

 private:
  const std::wstring* p_ = nullptr;
};

// The engine's own default font family.
const Atom& DefaultFontFamily();

// Colours are 0xAARRGGBB, not premultiplied.
struct ComputedStyle {
  Display display = Display::Inline;
  Position position = Position::Static;
  FloatSide float_side = FloatSide::None;
  Clear clear = Clear::None;
  VerticalAlign vertical_align = VerticalAlign::Baseline;
  Length vertical_shift;
  Length left, top, right, bottom;
  Length width, height, min_width, min_height, max_width, max_height;
  Length margin[4] = {Length::Pixels(0), Length::Pixels(0), Length::Pixels(0), Length::Pixels(0)};
  Length padding[4] = {Length::Pixels(0), Length::Pixels(0), Length::Pixels(0), Length::Pixels(0)};
  int border_width[4] = {0, 0, 0, 0};
  uint32_t border_color[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  bool border_style[4] = {false, false, false, false};  // true: drawn (solid, dashed, ...)
  // Corner radii (top-left, top-right, bottom-right, bottom-left): horizontal, vertical.
  Length radius_x[4] = {Length::Pixels(0), Length::Pixels(0), Length::Pixels(0), Length::Pixels(0)};
  Length radius_y[4] = {Length::Pixels(0), Length::Pixels(0), Length::Pixels(0), Length::Pixels(0)};
  bool border_box_sizing = false;
  bool appearance_none = false;  // a checkbox or radio button drawn as a plain box
  bool color_set = false;        // color was declared for this element itself (not only inherited)
  uint32_t background_color = 0;
  Atom background_image;  // absolute URI, empty for none
  Repeat background_repeat = Repeat::Repeat;
  Length background_x = Length::Pixels(0), background_y = Length::Pixels(0);

  // Inherited.
  uint32_t color = 0xFF000000;
  uint32_t accent_color = 0;  // 0: the engine's own accent
  Atom font_family = DefaultFontFamily();
  int font_size = 12;
  int font_weight = 400;
  bool italic = false;
  bool underline = false;
  TextAlign text_align = TextAlign::Left;
  Length line_height;  // auto: the font's own; Number: a factor of the font size; Px otherwise
  WhiteSpace white_space = WhiteSpace::Normal;
  bool visible = true;
  Cursor cursor = Cursor::Auto;

  Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;
  float opacity = 1.0f;
  int z_index = 0;

  // The font of these font properties, once looked up (reset with every new computation of the style).
  mutable const Font* font = nullptr;

  // Border widths that are drawn.
  int Border(int side) const { return border_style[side] ? border_width[side] : 0; }
};

}  // namespace kzui
