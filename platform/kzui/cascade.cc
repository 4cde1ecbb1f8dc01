#include "platform/kzui/cascade.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <cwchar>
#include <cstdlib>

#include "platform/kzui/ascii.h"

namespace kzui {

namespace {

// Enters the cascade with origin 0, so a rule from a given sheet beats it whatever the
// specificities. Inside it the usual order counts: menu is first listed among the blocks, and the
// later menu rule of equal specificity hides it again until menu:popup matches.
const wchar_t kBuiltInSheet[] = LR"CSS(
html, body, div, p, ul, ol, li, h1, h2, h3, h4, h5, h6, form, table, tr, tbody, thead, center, header, footer,
section, nav, article, aside, pre, blockquote, dl, dt, dd, hr, fieldset, address, caption, menu { display: block; }
head, title, style, script, meta, link, base, template { display: none; }
td, th, img, input, button, select, textarea, progress, widget { display: inline-block; }
body { margin: 8px; }
h1, h2, h3, h4, h5, h6 { font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; } h2 { font-size: 1.5em; margin: 0.83em 0; } h3 { font-size: 1.17em; margin: 1em 0; }
h4 { margin: 1.33em 0; } h5 { font-size: 0.83em; margin: 1.67em 0; } h6 { font-size: 0.67em; margin: 2.33em 0; }
p, pre, dl { margin: 1em 0; } blockquote { margin: 1em 40px; } ul, ol { margin: 1em 0; padding-left: 40px; } dd { margin-left: 40px; }
b, strong, th { font-weight: bold; } i, em { font-style: italic; } u { text-decoration: underline; }
center { text-align: center; } pre { white-space: pre; }
a:link { color: #0645AD; }
button, input[type="button"], input[type="submit"], input[type="reset"] { padding: 2px 8px; border: 1px solid #8A8A8A; background-color: #E8E8E8; text-align: center; cursor: pointer; box-sizing: border-box; }
button:hover, input[type="button"]:hover { background-color: #F2F2F2; }
button:disabled, input[type="button"]:disabled, [type="button"]:disabled { color: #A0A0A0; }
[type="button"], [type="check"], [type="radio"] { cursor: pointer; }
[type="check"], [type="radio"] { padding-left: 17px; }
input, textarea { border: 1px solid #8A8A8A; background-color: #FFFFFF; cursor: text; }
input[type="checkbox"], input[type="check"], input[type="radio"] { width: 13px; height: 13px; padding: 0; margin: 3px 3px 3px 4px; border: none; background: none; box-sizing: border-box; cursor: default; vertical-align: middle; }
input[type="radio"] { margin-left: 5px; }
select, progress { box-sizing: border-box; }
input { width: 150px; height: 20px; } textarea { width: 200px; height: 60px; }
progress, [type="progress"] { width: 160px; height: 12px; background-color: #DDDDDD; color: #3A8EE6; }
hr { border-top: 1px solid #A0A0A0; margin: 4px 0; }
menu { display: none; background-color: #FFFFFF; border: 1px solid #8A8A8A; padding: 2px; }
menu:popup { display: block; }
menu li { list-style: none; padding: 2px 12px; }
menu li:hover { background-color: #CCE4F7; }
menu li:disabled { color: #A0A0A0; }
)CSS";

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Returns a copy, so callers can compare keywords in lower case and still keep the original text
// for URLs and font names, whose case must survive.
std::wstring Lower(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = AsciiLower(c);
  return out;
}

// Splits a value at spaces outside parentheses and quotes.
std::vector<std::wstring> Words(const std::wstring& v) {
  // Quotes and parentheses stay in the words: "red url(a b.png) 0" gives "red", "url(a b.png)" and
  // "0". A quote left open takes in the rest of the value, and an empty or blank value gives no
  // words.
  std::vector<std::wstring> out;
  std::wstring cur;
  int parens = 0;
  wchar_t quote = 0;
  for (wchar_t c : v) {
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == L'"' || c == L'\'') quote = c;
    if (c == L'(') ++parens;
    if (c == L')') --parens;
    if (IsSpace(c) && parens <= 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The root element's font size, which rem lengths are of: set as the cascade passes the root, which comes
// first (each thread runs its own views).
thread_local int t_root_font_size = 12;

// Whether text equals the lower-case ASCII word, ignoring case (no copy made: the cascade runs this often).
bool Is(const wchar_t* text, const wchar_t* word) {
  // A text shorter than the word fails at its own terminator, so nothing past its end is read. The
  // test after the loop refuses a longer text, such as "pxx" for "px".
  for (; *word; ++text, ++word)
    if (AsciiLower(*text) != *word) return false;
  return *text == 0;
}

// A number of a value at text (wcstod's syntax), with *end after it; false when there is none or it is not
// finite (nan, inf, or beyond a double): such a value is invalid, and turning it into an integer or a colour
// channel would be undefined.
bool ParseNumber(const wchar_t* text, double* out, wchar_t** end) {
  *out = std::wcstod(text, end);
  return *end != text && std::isfinite(*out);
}

// A length; em and ex are relative to fontSize, pt is converted to pixels at 96 dpi. Unitless numbers are
// pixels, as lenient engines read them.
bool ParseLength(const std::wstring& text, int fontSize, Length* out, bool allowAuto = true) {
  const wchar_t* t = text.c_str();
  if (Is(t, L"auto") || Is(t, L"none") || Is(t, L"normal")) {
    if (!allowAuto) return false;
    *out = Length();
    return true;
  }
  wchar_t* end = nullptr;
  double v;
  if (!ParseNumber(t, &v, &end) || !(v > -1e6 && v < 1e6)) return false;
  if (*end == 0 || Is(end, L"px") || Is(end, L"dip")) {
    *out = Length::Pixels(static_cast<float>(v));
  } else if (Is(end, L"%")) {
    *out = Length{Length::Percent, static_cast<float>(v)};
  } else if (Is(end, L"em")) {
    *out = Length::Pixels(static_cast<float>(v * fontSize));
  } else if (Is(end, L"rem")) {
    *out = Length::Pixels(static_cast<float>(v * t_root_font_size));
  } else if (Is(end, L"ex")) {
    *out = Length::Pixels(static_cast<float>(v * fontSize / 2));
  } else if (Is(end, L"pt")) {
    *out = Length::Pixels(static_cast<float>(v * 96.0 / 72.0));
  } else {
    return false;
  }
  return true;
}

// A line height: normal (auto), a bare factor (kept as one), or a length or percentage of the element's own
// font size, which children inherit as those pixels.
bool ParseLineHeight(const std::wstring& text, int fontSize, Length* out) {
  std::wstring t = Lower(text);
  if (t == L"normal") {
    *out = Length();
    return true;
  }
  wchar_t* end = nullptr;
  double v;
  if (!ParseNumber(t.c_str(), &v, &end) || !(v >= 0 && v < 1e4)) return false;
  if (*end == 0) {
    *out = Length{Length::Number, static_cast<float>(v)};
    return true;
  }
  Length l;
  if (!ParseLength(t, fontSize, &l, false)) return false;
  *out = l.unit == Length::Percent ? Length::Pixels(static_cast<float>(fontSize * l.value / 100.0)) : l;
  return true;
}

// The -1 for any other character lets ParseColor check a whole string before it combines digits.
int Hex(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

struct NamedColor {
  const wchar_t* name;
  uint32_t argb;
};
// Names are in lower case because ParseColor lowers the text before it compares. "transparent" has
// alpha 0 as well as zero colour channels.
const NamedColor kColors[] = {
    {L"black", 0xFF000000},   {L"white", 0xFFFFFFFF},  {L"red", 0xFFFF0000},     {L"green", 0xFF008000},
    {L"blue", 0xFF0000FF},    {L"yellow", 0xFFFFFF00}, {L"gray", 0xFF808080},    {L"grey", 0xFF808080},
    {L"silver", 0xFFC0C0C0},  {L"maroon", 0xFF800000}, {L"purple", 0xFF800080},  {L"fuchsia", 0xFFFF00FF},
    {L"lime", 0xFF00FF00},    {L"olive", 0xFF808000},  {L"navy", 0xFF000080},    {L"teal", 0xFF008080},
    {L"aqua", 0xFF00FFFF},    {L"orange", 0xFFFFA500}, {L"transparent", 0x00000000},
};

// The numbers of a colour function, "rgb(1, 2, 3)" as well as "rgb(1 2 3 / 50%)", each with whether it is a
// percentage (an angle's "deg" is dropped).
struct FunctionArg {
  double value;
  bool percent;
};

bool ParseFunctionArgs(const std::wstring& t, std::vector<FunctionArg>* args) {
  size_t open = t.find(L'('), close = t.rfind(L')');
  if (open == std::wstring::npos || close == std::wstring::npos || close < open) return false;
  const wchar_t* p = t.c_str() + open + 1;
  const wchar_t* end = t.c_str() + close;
  while (p < end) {
    if (*p == L',' || *p == L'/' || IsSpace(*p)) {
      ++p;
      continue;
    }
    wchar_t* after = nullptr;
    double v;
    if (!ParseNumber(p, &v, &after) || after > end) return false;
    p = after;
    bool percent = p < end && *p == L'%';
    if (percent) ++p;
    else if (end - p >= 3 && std::wcsncmp(p, L"deg", 3) == 0) p += 3;
    args->push_back(FunctionArg{v, percent});
  }
  return true;
}

// Rounds to the nearest integer, so 127.5 gives 128. The limits are tested before the cast because
// converting an out-of-range double to uint8_t is undefined.
uint8_t Clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// Keywords become percentages, so they are resolved later like any other position. The result does
// not tell which axis a word belongs to, since "left" and "top" are both 0%; the caller goes by
// the order of the words.
Length PositionWord(const std::wstring& w, int fontSize, bool* ok) {
  *ok = true;
  if (w == L"left" || w == L"top") return Length{Length::Percent, 0};
  if (w == L"center") return Length{Length::Percent, 50};
  if (w == L"right" || w == L"bottom") return Length{Length::Percent, 100};
  Length l;
  *ok = ParseLength(w, fontSize, &l, false);
  return l;
}

// Spreads one to four values clockwise from the top, as CSS does: 1 2 3 gives top 1, right 2,
// bottom 3 and left 2. The left side falls back to the right one, so that must be set before it.
// An empty list changes nothing.
void SetSides(Length* sides, const std::vector<Length>& v) {
  if (v.empty()) return;
  sides[kTop] = v[0];
  sides[kRight] = v.size() > 1 ? v[1] : v[0];
  sides[kBottom] = v.size() > 2 ? v[2] : v[0];
  sides[kLeft] = v.size() > 3 ? v[3] : sides[kRight];
}

// Percentages are refused, because a border width has no base to take them from here. When ok
// comes back false the returned 0 is only a filler and must not be used.
int BorderWidthOf(const std::wstring& w, int fontSize, bool* ok) {
  *ok = true;
  if (w == L"thin") return 1;
  if (w == L"medium") return 3;
  if (w == L"thick") return 5;
  Length l;
  if (ParseLength(w, fontSize, &l, false) && l.unit == Length::Px) return l.Resolve(0, 0);
  *ok = false;
  return 0;
}

// Line styles are reduced to drawn or not drawn, so dashed and double end up the same as solid.
// drawn is written only when the function returns true.
bool IsBorderStyle(const std::wstring& w, bool* drawn) {
  if (w == L"none" || w == L"hidden") {
    *drawn = false;
    return true;
  }
  if (w == L"solid" || w == L"dashed" || w == L"dotted" || w == L"double" || w == L"groove" || w == L"ridge" ||
      w == L"inset" || w == L"outset") {
    *drawn = true;
    return true;
  }
  return false;
}

// A border shorthand's words (in lower case) on the sides from first to last.
void ApplyBorder(ComputedStyle* s, int first, int last, const std::wstring& lower, int fontSize) {
  // Each word is sorted by trying it as a style, then as a colour, then as a width, so their order
  // in the value is free: "red 1px solid" equals "1px solid red". A word that is none of these is
  // skipped and the others still count.
  for (const std::wstring& w : Words(lower)) {
    bool ok, drawn;
    uint32_t c;
    if (IsBorderStyle(w, &drawn)) {
      for (int k = first; k <= last; ++k) s->border_style[k] = drawn;
    } else if (ParseColor(w, &c)) {
      for (int k = first; k <= last; ++k) s->border_color[k] = c;
    } else {
      int width = BorderWidthOf(w, fontSize, &ok);
      if (ok)
        for (int k = first; k <= last; ++k) s->border_width[k] = width;
    }
  }
}

// Returns -1 for a word that is no weight. The relative keywords get fixed weights and do not look
// at the parent's. _wtoi stops at the first non-digit, so "100px" also yields 100; the font
// shorthand has to rule that out itself.
int FontWeight(const std::wstring& w) {
  if (w == L"bold" || w == L"bolder") return 700;
  if (w == L"normal" || w == L"lighter") return 400;
  int v = _wtoi(w.c_str());
  return v >= 100 && v <= 900 ? v : -1;
}

// Anything unknown counts as visible, so an unreadable overflow value resets the property rather
// than leaving it alone.
Overflow OverflowOf(const std::wstring& w) {
  if (w == L"hidden") return Overflow::Hidden;
  if (w == L"auto" || w == L"scroll-indicator") return Overflow::Auto;
  if (w == L"scroll") return Overflow::Scroll;
  return Overflow::Visible;
}

// Words may come in any order, and a part that is not mentioned keeps its present value. The
// longhands for repeat and position rely on that; the background shorthand resets the fields
// before it calls this.
void ApplyBackground(ComputedStyle* s, const std::vector<std::wstring>& words, int fontSize) {
  std::vector<Length> pos;
  for (const std::wstring& raw : words) {
    std::wstring w = Lower(raw);
    uint32_t c;
    bool ok;
    // The keyword is tested in lower case, but the URL is taken from raw, since lowering it could
    // name another resource.
    if (w.compare(0, 4, L"url(") == 0) {
      std::vector<std::wstring> urls = UrlsOf(raw);
      s->background_image = urls.empty() ? Atom() : Atom(urls[0]);
    } else if (w == L"none") {
      s->background_image.clear();
    } else if (w == L"repeat") {
      s->background_repeat = Repeat::Repeat;
    } else if (w == L"repeat-x") {
      s->background_repeat = Repeat::RepeatX;
    } else if (w == L"repeat-y") {
      s->background_repeat = Repeat::RepeatY;
    } else if (w == L"no-repeat") {
      s->background_repeat = Repeat::NoRepeat;
    } else if (ParseColor(raw, &c)) {
      s->background_color = c;
    } else {
      Length l = PositionWord(w, fontSize, &ok);
      if (ok) {
        if ((w == L"top" || w == L"bottom") && pos.empty()) pos.push_back(Length{Length::Percent, 50});
        pos.push_back(l);
      }
    }
  }
  // A single value sets the horizontal position and centres the image vertically: "left" gives 0%
  // and 50%. With no position word both fields stay as they are.
  if (!pos.empty()) {
    s->background_x = pos[0];
    s->background_y = pos.size() > 1 ? pos[1] : Length{Length::Percent, 50};
  }
}

// The property's branch in ApplyDeclaration, found once per declaration: a chain of string comparisons for
// every element it applies to would cost more than the rest of the cascade.
enum PropertyGroup {
  // The value 0 means looked up and not supported. That differs from the negative group of a
  // declaration not yet looked up, so an unknown property is searched for only once.
  kUnknownProperty,
  kDisplay,
  kPosition,
  kFloat,
  kClear,
  kVerticalAlign,
  kBoxLength,
  kMarginOrPadding,
  kMarginOrPaddingSide,
  kBorder,
  kBorderSide,
  kBorderAllWidthColorStyle,
  kBorderSideWidthColorStyle,
  kBorderRadius,
  kBorderCornerRadius,
  kBoxSizing,
  kBackground,
  kBackgroundColor,
  kBackgroundImage,
  kBackgroundRepeatOrPosition,
  kColor,
  kAccentColor,
  kAppearance,
  kFontFamily,
  kFontSize,
  kFontWeight,
  kFontStyle,
  kFont,
  kTextDecoration,
  kTextAlign,
  kLineHeight,
  kWhiteSpace,
  kVisibility,
  kCursor,
  kOverflow,
  kOverflowX,
  kOverflowY,
  kOpacity,
  kZIndex,
};

int GroupOf(const std::string& p) {
  if (p == "display") return kDisplay;
  if (p == "position") return kPosition;
  if (p == "float") return kFloat;
  if (p == "clear") return kClear;
  if (p == "vertical-align") return kVerticalAlign;
  if (p == "left" || p == "top" || p == "right" || p == "bottom" || p == "width" || p == "height" ||
      p == "min-width" || p == "min-height" || p == "max-width" || p == "max-height")
    return kBoxLength;
  if (p == "margin" || p == "padding") return kMarginOrPadding;
  // Only the prefix is checked here. ApplyDeclaration checks the rest, so a name such as
  // "margin-inline" gets this group and is then ignored there.
  if (p.compare(0, 7, "margin-") == 0 || p.compare(0, 8, "padding-") == 0) return kMarginOrPaddingSide;
  if (p == "border") return kBorder;
  if (p == "border-top" || p == "border-right" || p == "border-bottom" || p == "border-left") return kBorderSide;
  // Must stay ahead of the next test: "border-width" itself starts with "border-" and contains
  // "-width", so it would otherwise be taken for a property of one side.
  if (p == "border-width" || p == "border-color" || p == "border-style") return kBorderAllWidthColorStyle;
  if (p.compare(0, 7, "border-") == 0 && (p.find("-width") != std::string::npos ||
                                          p.find("-color") != std::string::npos || p.find("-style") != std::string::npos))
    return kBorderSideWidthColorStyle;
  if (p == "border-radius") return kBorderRadius;
  if (p == "border-top-left-radius" || p == "border-top-right-radius" || p == "border-bottom-right-radius" ||
      p == "border-bottom-left-radius")
    return kBorderCornerRadius;
  if (p == "box-sizing") return kBoxSizing;
  if (p == "background") return kBackground;
  if (p == "background-color") return kBackgroundColor;
  if (p == "background-image") return kBackgroundImage;
  if (p == "background-repeat" || p == "background-position") return kBackgroundRepeatOrPosition;
  if (p == "color") return kColor;
  if (p == "accent-color") return kAccentColor;
  if (p == "appearance" || p == "-webkit-appearance") return kAppearance;
  if (p == "font-family") return kFontFamily;
  if (p == "font-size") return kFontSize;
  if (p == "font-weight") return kFontWeight;
  if (p == "font-style") return kFontStyle;
  if (p == "font") return kFont;
  if (p == "text-decoration") return kTextDecoration;
  if (p == "text-align") return kTextAlign;
  if (p == "line-height") return kLineHeight;
  if (p == "white-space") return kWhiteSpace;
  if (p == "visibility") return kVisibility;
  if (p == "cursor") return kCursor;
  if (p == "overflow") return kOverflow;
  if (p == "overflow-x") return kOverflowX;
  if (p == "overflow-y") return kOverflowY;
  if (p == "opacity") return kOpacity;
  if (p == "z-index") return kZIndex;
  return kUnknownProperty;
}

}  // namespace

// Reads #hex notation, rgb and hsl functions and colour names into straight ARGB. argb is written
// only on success, and shorthands use the false result to try a word as something else.
bool ParseColor(const std::wstring& text, uint32_t* argb) {
  if (text.empty()) return false;
  if (text[0] == L'#') {
    const wchar_t* h = text.c_str() + 1;
    size_t n = text.size() - 1;
    // With each digit checked beforehand, the -1 of Hex cannot get into the shifts below.
    for (size_t i = 0; i < n; ++i)
      if (Hex(h[i]) < 0) return false;
    if (n == 3 || n == 4) {
      // Multiplying by 17 doubles a hex digit, as 0xF * 17 is 0xFF and 0x8 * 17 is 0x88, so #f80
      // becomes 0xFFFF8800.
      uint32_t r = Hex(h[0]) * 17, g = Hex(h[1]) * 17, b = Hex(h[2]) * 17, a = n == 4 ? Hex(h[3]) * 17 : 255;
      *argb = (a << 24) | (r << 16) | (g << 8) | b;
      return true;
    }
    // Alpha is written last in the text but belongs in the top byte: #11223380 becomes 0x80112233.
    if (n == 6 || n == 8) {
      uint32_t v = 0;
      for (size_t i = 0; i < 6; ++i) v = (v << 4) | Hex(h[i]);
      uint32_t a = n == 8 ? (Hex(h[6]) << 4 | Hex(h[7])) : 255;
      *argb = (a << 24) | v;
      return true;
    }
    return false;
  }
  // Names and functions start with a letter, so words such as "1px" leave here before a lower-case
  // copy is made. Shorthands send many of those through.
  if (!std::iswalpha(text[0])) return false;
  std::wstring t = Lower(text);
  bool rgb = t.compare(0, 4, L"rgb(") == 0 || t.compare(0, 5, L"rgba(") == 0;
  bool hsl = t.compare(0, 4, L"hsl(") == 0 || t.compare(0, 5, L"hsla(") == 0;
  if (rgb || hsl) {
    std::vector<FunctionArg> a;
    if (!ParseFunctionArgs(t, &a) || a.size() < 3 || a.size() > 4) return false;
    // A fourth number is alpha as a fraction or a percentage, so 0.5 and 50% agree. Without it the
    // colour is opaque.
    double alpha = a.size() > 3 ? (a[3].percent ? a[3].value / 100 : a[3].value) : 1.0;
    double c[3];
    if (rgb) {
      for (int k = 0; k < 3; ++k) c[k] = a[k].percent ? a[k].value * 255 / 100 : a[k].value;
    } else {
      // Hue, saturation and lightness to red, green and blue.
      double h = std::fmod(std::fmod(a[0].value, 360) + 360, 360) / 360;
      // The percent sign is not looked at for saturation and lightness, so 50 and 50% mean the
      // same. Both are limited to 0..1, while the hue has been wrapped into one turn, so that -120
      // equals 240.
      double sat = std::min(1.0, std::max(0.0, a[1].value / 100)), light = std::min(1.0, std::max(0.0, a[2].value / 100));
      // q and p are the highest and lowest channel values; each channel lies between them
      // according to its distance in hue.
      double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat, p = 2 * light - q;
      // Red, green and blue read the same curve at the hue plus a third, the hue itself and the
      // hue minus a third, wrapped into 0..1. For hsl(120, 100%, 50%), q is 1 and p is 0; green
      // reads at 1/3 and gets 1, red and blue land at the ends of the curve and get 0, which gives
      // 0xFF00FF00.
      for (int k = 0; k < 3; ++k) {
        double x = h + (1 - k) / 3.0;
        x -= std::floor(x);
        double v = x < 1 / 6.0 ? p + (q - p) * 6 * x : x < 0.5 ? q : x < 2 / 3.0 ? p + (q - p) * (2 / 3.0 - x) * 6 : p;
        c[k] = v * 255;
      }
    }
    *argb = (uint32_t(Clamp255(alpha * 255)) << 24) | (uint32_t(Clamp255(c[0])) << 16) |
            (uint32_t(Clamp255(c[1])) << 8) | Clamp255(c[2]);
    return true;
  }
  for (const NamedColor& c : kColors) {
    if (t == c.name) {
      *argb = c.argb;
      return true;
    }
  }
  return false;
}

void ApplyDeclaration(const Declaration& d, const ComputedStyle& parent, ComputedStyle* s) {
  const std::string& p = d.property;
  if (d.group < 0) d.group = GroupOf(p);
  const int g = d.group;
  const std::wstring& v = d.value;
  const std::wstring& lv = d.lower;
  int fs = s->font_size;
  Length l;
  uint32_t c;
  bool ok;

  if (g == kDisplay) {
    if (lv == L"none") s->display = Display::None;
    else if (lv == L"block" || lv == L"list-item" || lv == L"table" || lv == L"table-row" || lv == L"flex" ||
             lv == L"table-row-group")
      s->display = Display::Block;
    else if (lv == L"inline") s->display = Display::Inline;
    else if (lv == L"inline-block" || lv == L"table-cell" || lv == L"inline-table" || lv == L"inline-flex")
      s->display = Display::InlineBlock;
  } else if (g == kPosition) {
    if (lv == L"static") s->position = Position::Static;
    else if (lv == L"relative") s->position = Position::Relative;
    else if (lv == L"absolute" || lv == L"fixed") s->position = Position::Absolute;
  } else if (g == kFloat) {
    if (lv == L"left") s->float_side = FloatSide::Left;
    else if (lv == L"right") s->float_side = FloatSide::Right;
    else if (lv == L"none") s->float_side = FloatSide::None;
  } else if (g == kClear) {
    if (lv == L"left") s->clear = Clear::Left;
    else if (lv == L"right") s->clear = Clear::Right;
    else if (lv == L"both") s->clear = Clear::Both;
    else if (lv == L"none") s->clear = Clear::None;
  } else if (g == kVerticalAlign) {
    static const struct {
      const wchar_t* name;
      VerticalAlign align;
    } kAligns[] = {{L"baseline", VerticalAlign::Baseline}, {L"middle", VerticalAlign::Middle},
                   {L"top", VerticalAlign::Top},           {L"bottom", VerticalAlign::Bottom},
                   {L"text-top", VerticalAlign::TextTop},  {L"text-bottom", VerticalAlign::TextBottom}};
    for (const auto& a : kAligns) {
      if (lv == a.name) {
        s->vertical_align = a.align;
        return;
      }
    }
    // sub and super as browsers shift them: a fifth and a third of the font size.
    if (lv == L"sub") l = Length::Pixels(-(fs / 5.0f + 1));
    else if (lv == L"super") l = Length::Pixels(fs / 3.0f + 1);
    else if (!ParseLength(v, fs, &l, false)) return;
    s->vertical_align = VerticalAlign::Shift;
    s->vertical_shift = l;
  } else if (g == kBoxLength) {
    if (!ParseLength(v, fs, &l)) return;
    Length* target = p == "left" ? &s->left : p == "top" ? &s->top : p == "right" ? &s->right
                   : p == "bottom" ? &s->bottom : p == "width" ? &s->width : p == "height" ? &s->height
                   : p == "min-width" ? &s->min_width : p == "min-height" ? &s->min_height
                   : p == "max-width" ? &s->max_width : &s->max_height;
    *target = l;
  } else if (g == kMarginOrPadding) {
    std::vector<Length> sides;
    for (const std::wstring& w : Words(v)) {
      if (!ParseLength(w, fs, &l, p == "margin")) return;
      sides.push_back(l);
    }
    if (sides.size() > 4) return;
    SetSides(p == "margin" ? s->margin : s->padding, sides);
  } else if (g == kMarginOrPaddingSide) {
    bool margin = p[0] == 'm';
    std::string side = p.substr(margin ? 7 : 8);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : side == "left" ? kLeft : -1;
    if (k < 0 || !ParseLength(v, fs, &l, margin)) return;
    (margin ? s->margin : s->padding)[k] = l;
  } else if (g == kBorder) {
    ApplyBorder(s, 0, 3, lv, fs);
  } else if (g == kBorderSide) {
    std::string side = p.substr(7);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : kLeft;
    ApplyBorder(s, k, k, lv, fs);
  } else if (g == kBorderAllWidthColorStyle) {
    std::vector<std::wstring> w = Words(v);
    if (w.empty() || w.size() > 4) return;
    for (int k = 0; k < 4; ++k) {
      const std::wstring& one = w[k == kTop ? 0 : k == kRight ? std::min<size_t>(1, w.size() - 1)
                                  : k == kBottom ? (w.size() > 2 ? 2 : 0)
                                                 : (w.size() > 3 ? 3 : std::min<size_t>(1, w.size() - 1))];
      if (p == "border-width") {
        int width = BorderWidthOf(Lower(one), fs, &ok);
        if (ok) s->border_width[k] = width;
      } else if (p == "border-color") {
        if (ParseColor(one, &c)) s->border_color[k] = c;
      } else {
        bool drawn;
        if (IsBorderStyle(Lower(one), &drawn)) s->border_style[k] = drawn;
      }
    }
  } else if (g == kBorderSideWidthColorStyle) {
    std::string side = p.substr(7, p.find('-', 7) - 7);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : side == "left" ? kLeft : -1;
    if (k < 0) return;
    ApplyBorder(s, k, k, lv, fs);
  } else if (g == kBorderRadius) {
    // h1 [h2 [h3 [h4]]] [/ v1 [v2 [v3 [v4]]]], corners from the top-left clockwise.
    std::wstring spaced;
    for (wchar_t ch : v) spaced += ch == L'/' ? std::wstring(L" / ") : std::wstring(1, ch);
    std::vector<Length> lists[2];
    int list = 0;
    for (const std::wstring& w : Words(spaced)) {
      if (w == L"/") {
        if (++list > 1) return;
      } else if (!ParseLength(w, fs, &l, false) || l.value < 0) {
        return;
      } else {
        lists[list].push_back(l);
      }
    }
    if (lists[0].empty() || lists[0].size() > 4 || lists[1].size() > 4 || (list == 1 && lists[1].empty())) return;
    if (lists[1].empty()) lists[1] = lists[0];
    for (int axis = 0; axis < 2; ++axis) {
      // One value for all, two for the diagonals, three with the third for the bottom-right.
      const std::vector<Length>& r = lists[axis];
      Length* target = axis == 0 ? s->radius_x : s->radius_y;
      target[0] = r[0];
      target[1] = r.size() > 1 ? r[1] : r[0];
      target[2] = r.size() > 2 ? r[2] : r[0];
      target[3] = r.size() > 3 ? r[3] : target[1];
    }
  } else if (g == kBorderCornerRadius) {
    int k = p == "border-top-left-radius" ? 0 : p == "border-top-right-radius" ? 1
          : p == "border-bottom-right-radius" ? 2 : 3;
    std::vector<std::wstring> w = Words(v);
    Length h, vert;
    if (w.empty() || w.size() > 2 || !ParseLength(w[0], fs, &h, false) || h.value < 0) return;
    if (w.size() == 2 && (!ParseLength(w[1], fs, &vert, false) || vert.value < 0)) return;
    s->radius_x[k] = h;
    s->radius_y[k] = w.size() == 2 ? vert : h;
  } else if (g == kBoxSizing) {
    s->border_box_sizing = lv == L"border-box";
  } else if (g == kBackground) {
    s->background_color = 0;
    s->background_image.clear();
    s->background_repeat = Repeat::Repeat;
    s->background_x = s->background_y = Length::Pixels(0);
    ApplyBackground(s, Words(v), fs);
  } else if (g == kBackgroundColor) {
    if (ParseColor(v, &c)) s->background_color = c;
  } else if (g == kBackgroundImage) {
    std::vector<std::wstring> urls = UrlsOf(v);
    s->background_image = urls.empty() ? Atom() : Atom(urls[0]);
  } else if (g == kBackgroundRepeatOrPosition) {
    ApplyBackground(s, Words(v), fs);
  } else if (g == kColor) {
    if (ParseColor(v, &c)) {
      s->color = c;
      s->color_set = true;
    }
  } else if (g == kAccentColor) {
    if (lv == L"auto") s->accent_color = 0;
    else if (ParseColor(v, &c)) s->accent_color = c;
  } else if (g == kAppearance) {
    s->appearance_none = lv == L"none";
  } else if (g == kFontFamily) {
    s->font_family = Atom(v);
  } else if (g == kFontSize) {
    if (ParseLength(v, parent.font_size, &l, false)) {
      int size = l.Resolve(parent.font_size, parent.font_size);
      if (size > 0 && size < 1000) s->font_size = size;
    } else if (lv == L"small") {
      s->font_size = 11;
    } else if (lv == L"medium") {
      s->font_size = 13;
    } else if (lv == L"large") {
      s->font_size = 16;
    }
  } else if (g == kFontWeight) {
    int w = FontWeight(lv);
    if (w > 0) s->font_weight = w;
  } else if (g == kFontStyle) {
    s->italic = lv == L"italic" || lv == L"oblique";
  } else if (g == kFont) {
    // [style] [variant] [weight] size[/line-height] family: the style, the weight and the line height that
    // it leaves out go back to normal, as CSS has it; without a size the declaration is invalid.
    std::vector<std::wstring> w = Words(v);
    for (size_t i = 0; i + 1 < w.size();) {
      // "13px / 1.6" and "13px/ 1.6" are "13px/1.6".
      if (w[i].back() == L'/' || w[i + 1][0] == L'/') {
        w[i] += w[i + 1];
        w.erase(w.begin() + i + 1);
      } else {
        ++i;
      }
    }
    bool italic = false;
    int weight = 400;
    for (size_t i = 0; i < w.size(); ++i) {
      std::wstring lw = Lower(w[i]);
      bool digits = lw.find_first_not_of(L"0123456789") == std::wstring::npos;
      if (lw == L"italic" || lw == L"oblique") {
        italic = true;
      } else if (FontWeight(lw) > 0 && (digits || !(lw[0] >= L'0' && lw[0] <= L'9'))) {
        weight = FontWeight(lw);
      } else if (lw == L"normal" || lw == L"small-caps") {
      } else {
        std::wstring size = lw, lh;
        size_t slash = lw.find(L'/');
        if (slash != std::wstring::npos) {
          size = lw.substr(0, slash);
          lh = lw.substr(slash + 1);
        }
        if (!ParseLength(size, parent.font_size, &l, false)) return;
        int font_size = std::max(1, l.Resolve(parent.font_size, parent.font_size));
        Length line_height;
        if (!lh.empty() && !ParseLineHeight(lh, font_size, &line_height)) return;
        s->font_size = font_size;
        s->line_height = line_height;
        s->italic = italic;
        s->font_weight = weight;
        std::wstring family;
        for (size_t k = i + 1; k < w.size(); ++k) family += (family.empty() ? L"" : L" ") + w[k];
        if (!family.empty()) s->font_family = Atom(family);
        return;
      }
    }
  } else if (g == kTextDecoration) {
    s->underline = lv.find(L"underline") != std::wstring::npos;
  } else if (g == kTextAlign) {
    s->text_align = lv == L"center" ? TextAlign::Center : lv == L"right" ? TextAlign::Right : TextAlign::Left;
  } else if (g == kLineHeight) {
    if (ParseLineHeight(v, fs, &l)) s->line_height = l;
  } else if (g == kWhiteSpace) {
    s->white_space = lv == L"nowrap" ? WhiteSpace::NoWrap : lv == L"pre" ? WhiteSpace::Pre
                   : lv == L"pre-wrap" ? WhiteSpace::PreWrap : WhiteSpace::Normal;
  } else if (g == kVisibility) {
    s->visible = lv != L"hidden" && lv != L"collapse";
  } else if (g == kCursor) {
    s->cursor = lv == L"pointer" || lv == L"hand" ? Cursor::Pointer : lv == L"text" ? Cursor::Text
              : lv == L"default" ? Cursor::Default : Cursor::Auto;
  } else if (g == kOverflow) {
    std::vector<std::wstring> w = Words(lv);
    if (w.empty()) return;
    s->overflow_x = OverflowOf(w[0]);
    s->overflow_y = OverflowOf(w.size() > 1 ? w[1] : w[0]);
  } else if (g == kOverflowX) {
    s->overflow_x = OverflowOf(lv);
  } else if (g == kOverflowY) {
    s->overflow_y = OverflowOf(lv);
  } else if (g == kOpacity) {
    wchar_t* end = nullptr;
    double o;
    if (ParseNumber(v.c_str(), &o, &end)) s->opacity = static_cast<float>(o < 0 ? 0 : o > 1 ? 1 : o);
  } else if (g == kZIndex) {
    s->z_index = _wtoi(v.c_str());
  }
}

// Adds imported sheets before the sheet's own rules, so that the importing sheet wins at equal
// specificity. The depth limit ends sheets that import each other. rules_ keeps pointers into the
// sheets, so these must stay alive and unaltered as long as the rules are used.
void Cascade::AddSheet(const StyleSheet& sheet, int origin, int depth) {
  if (depth > 8) return;
  for (const auto& imported : sheet.imported)
    if (imported) AddSheet(*imported, origin, depth + 1);
  for (const Rule& r : sheet.rules)
    rules_.push_back(IndexedRule{&r, origin, static_cast<int>(rules_.size())});
}

void Cascade::SetSheets(const std::vector<std::shared_ptr<StyleSheet>>& sheets, const std::wstring& base,
                        const UrlResolver& resolve) {
  // Parsed on the first call, then shared by later ones and never deleted, so rule pointers into
  // it stay valid.
  static StyleSheet* built_in = [] {
    StyleSheet* s = new StyleSheet();
    ParseStyleSheet(kBuiltInSheet, L"", [](const std::wstring&, const std::wstring& r) { return r; }, s);
    return s;
  }();
  static unsigned generations = 0;
  // Compute compares this number with the one stored on an element. Rule pointers alone would not
  // do, since a new sheet can be allocated where a freed one was.
  generation_ = ++generations;
  rules_.clear();
  // Kept for style attributes, which Compute parses later and whose URLs need the same base and
  // resolver.
  base_ = base;
  resolve_ = resolve;
  AddSheet(*built_in, 0, 0);
  for (const auto& sheet : sheets)
    if (sheet) AddSheet(*sheet, 1, 0);
  // Buckets hold positions in rules_ and not pointers. They are filled once the list is complete,
  // and Candidates takes addresses only after that, when the vector no longer grows.
  index_.clear();
  for (size_t i = 0; i < rules_.size(); ++i) {
    // The last compound describes the element itself, so an element lacking its key cannot match.
    // The selector must have at least one part.
    const Compound& last = rules_[i].rule->selector.parts.back();
    // Takes the rarest kind of key the compound offers, so few elements have to try the rule: "div
    // .a#b" goes under "#b", "menu li:hover" under "li" and [type="check"] under "[type".
    std::wstring key = !last.ids.empty() ? L"#" + last.ids[0]
                       : !last.classes.empty() ? L"." + last.classes[0]
                       : (!last.tag.empty() && last.tag != "*") ? std::wstring(last.tag.begin(), last.tag.end())
                       : !last.attributes.empty() ? L"[" + std::wstring(last.attributes[0].name.begin(),
                                                                        last.attributes[0].name.end())
                                                  : L"*";
    index_[key].push_back(i);
  }
}

void Cascade::Candidates(const Element* e, std::vector<const IndexedRule*>* out) const {
  // A rule sits in one bucket only, so the buckets of an element give each rule once (Compute orders them).
  auto add = [&](const std::wstring& key) {
    auto it = index_.find(key);
    if (it != index_.end())
      for (size_t k : it->second) out->push_back(&rules_[k]);
  };
  // key_ is a buffer kept between calls to save allocations. The keys built here must be spelt
  // exactly as SetSheets spells them, prefix included, or rules are silently missed.
  key_.assign(1, L'*');
  add(key_);
  key_.assign(e->tag().begin(), e->tag().end());
  add(key_);
  if (const std::wstring* id = e->FindAttribute("id")) {
    key_.assign(1, L'#');
    add(key_ += *id);
  }
  // Goes by the attribute's name only; whether its value fits is for Matches to decide.
  for (const Attribute& a : e->attributes()) {
    key_.assign(1, L'[');
    add(key_.append(a.name.begin(), a.name.end()));
  }
  if (const std::wstring* cls = e->FindAttribute("class")) {
    size_t i = 0;
    while (i < cls->size()) {
      while (i < cls->size() && IsSpace((*cls)[i])) ++i;
      size_t start = i;
      while (i < cls->size() && !IsSpace((*cls)[i])) ++i;
      // Trailing spaces leave an empty piece at the end. Skipping it avoids a lookup of "." alone,
      // and the loop then ends as i has reached the size.
      if (i == start) continue;
      // (A class named twice brings its rules twice: applied twice over, they give the same style.)
      key_.assign(1, L'.');
      add(key_.append(*cls, start, i - start));
    }
  }
}

namespace {

// Whether the properties a child's style is computed from (the inherited ones) are the same.
bool SameInherited(const ComputedStyle& a, const ComputedStyle& b) {
  // Must list the same fields that Compute copies from the parent. One left out here could change
  // on a parent without its children being computed again, and they would keep the old value.
  return a.color == b.color && a.accent_color == b.accent_color && a.font_family == b.font_family &&
         a.font_size == b.font_size && a.font_weight == b.font_weight && a.italic == b.italic &&
         a.underline == b.underline && a.text_align == b.text_align && a.line_height.unit == b.line_height.unit &&
         a.line_height.value == b.line_height.value && a.white_space == b.white_space && a.visible == b.visible &&
         a.cursor == b.cursor;
}

}  // namespace

// Passing true skips the shortcut for unchanged inputs, so the element is always computed afresh.
// Its children are not visited, and rem lengths use the root size left by the last tree walk on
// this thread.
void Cascade::ResolveElement(Element* e, const ComputedStyle* parent) { Compute(e, parent, true); }

// Returns whether an inherited property changed, which tells ResolveTree to compute the children
// again even if their own rules are the same.
bool Cascade::Compute(Element* e, const ComputedStyle* parent, bool parent_changed) {
  // Buffers of the cascade, reused from element to element (allocations are dear under Wine).
  std::vector<const IndexedRule*>& candidates = candidates_;
  std::vector<const IndexedRule*>& matched = matched_;
  candidates.clear();
  matched.clear();
  Candidates(e, &candidates);
  for (const IndexedRule* r : candidates)
    if (Matches(r->rule->selector, e)) matched.push_back(r);
  // Sorts from weakest to strongest, because later declarations overwrite earlier ones. Origin
  // counts before specificity, and the position in the rule list settles ties.
  std::sort(matched.begin(), matched.end(), [](const IndexedRule* a, const IndexedRule* b) {
    if (a->origin != b->origin) return a->origin < b->origin;
    if (a->rule->selector.specificity != b->rule->selector.specificity)
      return a->rule->selector.specificity < b->rule->selector.specificity;
    return a->order < b->order;
  });
  const std::wstring* style = e->FindAttribute("style");
  Element::StyleInputs& in = e->style_inputs;
  // The old style can stay if the parent, the rule set, the matched rules in their order and the
  // style attribute are all as before. A missing and an empty style attribute count as the same.
  bool same = in.valid && !parent_changed && in.generation == generation_ && in.rules.size() == matched.size() &&
              (style ? *style == in.style_attribute : in.style_attribute.empty());
  for (size_t i = 0; same && i < matched.size(); ++i) same = in.rules[i] == matched[i]->rule;
  if (same) return false;
  // Must be read before valid is set below. It forces a true result the first time, when e->style
  // does not yet hold a computed value to compare with.
  bool first = !in.valid;
  in.valid = true;
  in.generation = generation_;
  in.rules.assign(matched.size(), nullptr);
  for (size_t i = 0; i < matched.size(); ++i) in.rules[i] = matched[i]->rule;
  if (style) in.style_attribute = *style;
  else in.style_attribute.clear();

  static const ComputedStyle kInitial;
  const ComputedStyle& p = parent ? *parent : kInitial;
  // Starts from the defaults and copies only the inherited properties, so margins, backgrounds,
  // positions and the like do not pass from parent to child. A root inherits from kInitial.
  ComputedStyle s;
  s.color = p.color;
  s.accent_color = p.accent_color;
  s.font_family = p.font_family;
  s.font_size = p.font_size;
  s.font_weight = p.font_weight;
  s.italic = p.italic;
  s.underline = p.underline;
  s.text_align = p.text_align;
  s.line_height = p.line_height;
  s.white_space = p.white_space;
  s.visible = p.visible;
  s.cursor = p.cursor;

  // ordered keeps pointers into this vector, so it must not change once the loop below has begun
  // to collect them.
  std::vector<Declaration> inline_decls;
  if (style) ParseDeclarations(*style, base_, resolve_, &inline_decls);
  std::vector<const Declaration*>& ordered = ordered_;
  ordered.clear();
  // The first round takes normal declarations and the second the important ones, each with the
  // style attribute last. A plain style attribute thus beats a plain rule, while an important rule
  // beats the plain style attribute.
  for (int important = 0; important < 2; ++important) {
    for (const IndexedRule* r : matched)
      for (const Declaration& d : *r->rule->declarations)
        if (d.important == (important == 1)) ordered.push_back(&d);
    for (const Declaration& d : inline_decls)
      if (d.important == (important == 1)) ordered.push_back(&d);
  }
  // Font size first: em lengths of the other properties depend on it. The shorthand is applied again in its
  // place among the others (it resets the line height, the weight and the slant), keeping the final size.
  for (const Declaration* d : ordered)
    if (d->property == "font-size" || d->property == "font") ApplyDeclaration(*d, p, &s);
  // With "font: 20px Arial" followed by a stronger "font-size: 12px", the first pass ends at 12.
  // The second pass meets the shorthand again, which sets 20, and the saved 12 is put back before
  // any other length is resolved.
  int font_size = s.font_size;
  for (const Declaration* d : ordered) {
    if (d->property == "font-size") continue;
    ApplyDeclaration(*d, p, &s);
    s.font_size = font_size;
  }
  // A float is a block box, and an absolutely positioned box does not float.
  if (s.position == Position::Absolute) s.float_side = FloatSide::None;
  if (s.float_side != FloatSide::None && s.display != Display::None) s.display = Display::Block;
  // The comparison needs the old style, so it has to come before the assignment.
  bool inherited_changed = first || !SameInherited(e->style, s);
  e->style = s;
  return inherited_changed;
}

// Visits the whole tree even where nothing inherited changed, because a descendant may match other
// rules than last time. parent_changed only stops Compute from reusing a style.
void Cascade::ResolveTree(Element* e, const ComputedStyle* parent, bool parent_changed) {
  // Text has no rules of its own and takes a full copy of its parent's style, including the
  // properties that are not inherited.
  if (e->is_text()) {
    if (parent) e->style = *parent;
    return;
  }
  // While the root itself is computed, rem refers to the default font size and not to one left by
  // the tree resolved before.
  if (!e->parent()) t_root_font_size = ComputedStyle().font_size;
  bool changed = Compute(e, parent, parent_changed);
  // Has to be set before the children are visited, as their rem lengths read it.
  if (!e->parent()) t_root_font_size = e->style.font_size;
  for (Element* c : e->children()) ResolveTree(c, &e->style, changed);
}

// A null root is ignored. Passing false lets a root whose inputs are unchanged keep its style.
void Cascade::Resolve(Element* root) {
  if (root) ResolveTree(root, nullptr, false);
}

}  // namespace kzui
