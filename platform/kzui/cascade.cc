#include "platform/kzui/cascade.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <cstdlib>

namespace kzui {

namespace {

const wchar_t kBuiltInSheet[] = LR"CSS(
html, body, div, p, ul, ol, li, h1, h2, h3, h4, h5, h6, form, table, tr, tbody, thead, center, header, footer,
section, nav, article, aside, pre, blockquote, dl, dt, dd, hr, fieldset, address, caption, menu { display: block; }
head, title, style, script, meta, link, base, template { display: none; }
td, th, img, input, button, select, textarea, progress, widget { display: inline-block; }
h1 { font-size: 24px; font-weight: bold; } h2 { font-size: 18px; font-weight: bold; }
h3, h4, h5, h6 { font-weight: bold; }
p { margin: 4px 0; }
b, strong, th { font-weight: bold; } i, em { font-style: italic; } u { text-decoration: underline; }
center { text-align: center; } pre { white-space: pre; }
a:link { color: #0645AD; }
button, input[type="button"], input[type="submit"], input[type="reset"] { padding: 2px 8px; border: 1px solid #8A8A8A; background-color: #E8E8E8; text-align: center; cursor: pointer; box-sizing: border-box; }
button:hover, input[type="button"]:hover { background-color: #F2F2F2; }
button:disabled, input[type="button"]:disabled, [type="button"]:disabled { color: #A0A0A0; }
[type="button"], [type="check"], [type="radio"] { cursor: pointer; }
[type="check"], [type="radio"] { padding-left: 17px; }
input, textarea { border: 1px solid #8A8A8A; background-color: #FFFFFF; cursor: text; }
input[type="checkbox"], input[type="radio"] { width: 13px; height: 13px; padding: 0; margin: 3px 3px 3px 4px; border: none; background: none; box-sizing: border-box; cursor: default; vertical-align: middle; }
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

std::wstring Lower(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = std::towlower(c);
  return out;
}

// Splits a value at spaces outside parentheses and quotes.
std::vector<std::wstring> Words(const std::wstring& v) {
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

// A length; em and ex are relative to fontSize, pt is converted to pixels at 96 dpi.
bool ParseLength(const std::wstring& text, int fontSize, Length* out, bool allowAuto = true) {
  std::wstring t = Lower(text);
  if (t == L"auto" || t == L"none" || t == L"normal") {
    if (!allowAuto) return false;
    *out = Length();
    return true;
  }
  wchar_t* end = nullptr;
  double v = std::wcstod(t.c_str(), &end);
  if (end == t.c_str() || !(v > -1e6 && v < 1e6)) return false;
  std::wstring unit(end);
  if (unit.empty() || unit == L"px") {
    if (unit.empty() && v != 0) {
      *out = Length::Pixels(static_cast<float>(v));  // unitless: pixels, as lenient engines read it
      return true;
    }
    *out = Length::Pixels(static_cast<float>(v));
  } else if (unit == L"%") {
    *out = Length{Length::Percent, static_cast<float>(v)};
  } else if (unit == L"em") {
    *out = Length::Pixels(static_cast<float>(v * fontSize));
  } else if (unit == L"ex") {
    *out = Length::Pixels(static_cast<float>(v * fontSize / 2));
  } else if (unit == L"pt") {
    *out = Length::Pixels(static_cast<float>(v * 96.0 / 72.0));
  } else if (unit == L"dip") {
    *out = Length::Pixels(static_cast<float>(v));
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
  double v = std::wcstod(t.c_str(), &end);
  if (end == t.c_str() || !(v >= 0 && v < 1e4)) return false;
  if (*end == 0) {
    *out = Length{Length::Number, static_cast<float>(v)};
    return true;
  }
  Length l;
  if (!ParseLength(t, fontSize, &l, false)) return false;
  *out = l.unit == Length::Percent ? Length::Pixels(static_cast<float>(fontSize * l.value / 100.0)) : l;
  return true;
}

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
const NamedColor kColors[] = {
    {L"black", 0xFF000000},   {L"white", 0xFFFFFFFF},  {L"red", 0xFFFF0000},     {L"green", 0xFF008000},
    {L"blue", 0xFF0000FF},    {L"yellow", 0xFFFFFF00}, {L"gray", 0xFF808080},    {L"grey", 0xFF808080},
    {L"silver", 0xFFC0C0C0},  {L"maroon", 0xFF800000}, {L"purple", 0xFF800080},  {L"fuchsia", 0xFFFF00FF},
    {L"lime", 0xFF00FF00},    {L"olive", 0xFF808000},  {L"navy", 0xFF000080},    {L"teal", 0xFF008080},
    {L"aqua", 0xFF00FFFF},    {L"orange", 0xFFFFA500}, {L"transparent", 0x00000000},
};

bool ParseFunctionArgs(const std::wstring& t, std::vector<double>* args) {
  size_t open = t.find(L'('), close = t.rfind(L')');
  if (open == std::wstring::npos || close == std::wstring::npos || close < open) return false;
  std::wstring inner = t.substr(open + 1, close - open - 1);
  size_t i = 0;
  while (i <= inner.size()) {
    size_t comma = inner.find(L',', i);
    if (comma == std::wstring::npos) comma = inner.size();
    std::wstring part = inner.substr(i, comma - i);
    wchar_t* end = nullptr;
    double v = std::wcstod(part.c_str(), &end);
    if (end == part.c_str()) return false;
    while (*end == L' ') ++end;
    if (*end == L'%') v = v * 255.0 / 100.0;
    args->push_back(v);
    i = comma + 1;
  }
  return true;
}

uint8_t Clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

Length PositionWord(const std::wstring& w, int fontSize, bool* ok) {
  *ok = true;
  if (w == L"left" || w == L"top") return Length{Length::Percent, 0};
  if (w == L"center") return Length{Length::Percent, 50};
  if (w == L"right" || w == L"bottom") return Length{Length::Percent, 100};
  Length l;
  *ok = ParseLength(w, fontSize, &l, false);
  return l;
}

void SetSides(Length* sides, const std::vector<Length>& v) {
  if (v.empty()) return;
  sides[kTop] = v[0];
  sides[kRight] = v.size() > 1 ? v[1] : v[0];
  sides[kBottom] = v.size() > 2 ? v[2] : v[0];
  sides[kLeft] = v.size() > 3 ? v[3] : sides[kRight];
}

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

void ApplyBorder(ComputedStyle* s, int side, const std::vector<std::wstring>& words, int fontSize) {
  for (const std::wstring& raw : words) {
    std::wstring w = Lower(raw);
    bool ok, drawn;
    uint32_t c;
    if (IsBorderStyle(w, &drawn)) {
      s->border_style[side] = drawn;
    } else if (ParseColor(raw, &c)) {
      s->border_color[side] = c;
    } else {
      int width = BorderWidthOf(w, fontSize, &ok);
      if (ok) s->border_width[side] = width;
    }
  }
}

int FontWeight(const std::wstring& w) {
  if (w == L"bold" || w == L"bolder") return 700;
  if (w == L"normal" || w == L"lighter") return 400;
  int v = _wtoi(w.c_str());
  return v >= 100 && v <= 900 ? v : -1;
}

Overflow OverflowOf(const std::wstring& w) {
  if (w == L"hidden") return Overflow::Hidden;
  if (w == L"auto" || w == L"scroll-indicator") return Overflow::Auto;
  if (w == L"scroll") return Overflow::Scroll;
  return Overflow::Visible;
}

void ApplyBackground(ComputedStyle* s, const std::vector<std::wstring>& words, int fontSize) {
  std::vector<Length> pos;
  for (const std::wstring& raw : words) {
    std::wstring w = Lower(raw);
    uint32_t c;
    bool ok;
    if (w.compare(0, 4, L"url(") == 0) {
      std::vector<std::wstring> urls = UrlsOf(raw);
      s->background_image = urls.empty() ? std::wstring() : urls[0];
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
  if (!pos.empty()) {
    s->background_x = pos[0];
    s->background_y = pos.size() > 1 ? pos[1] : Length{Length::Percent, 50};
  }
}

}  // namespace

bool ParseColor(const std::wstring& text, uint32_t* argb) {
  std::wstring t = Lower(text);
  if (t.empty()) return false;
  if (t[0] == L'#') {
    std::wstring h = t.substr(1);
    for (wchar_t c : h)
      if (Hex(c) < 0) return false;
    if (h.size() == 3 || h.size() == 4) {
      uint32_t r = Hex(h[0]) * 17, g = Hex(h[1]) * 17, b = Hex(h[2]) * 17, a = h.size() == 4 ? Hex(h[3]) * 17 : 255;
      *argb = (a << 24) | (r << 16) | (g << 8) | b;
      return true;
    }
    if (h.size() == 6 || h.size() == 8) {
      uint32_t v = 0;
      for (size_t i = 0; i < 6; ++i) v = (v << 4) | Hex(h[i]);
      uint32_t a = h.size() == 8 ? (Hex(h[6]) << 4 | Hex(h[7])) : 255;
      *argb = (a << 24) | v;
      return true;
    }
    return false;
  }
  if (t.compare(0, 4, L"rgb(") == 0 || t.compare(0, 5, L"rgba(") == 0) {
    std::vector<double> a;
    if (!ParseFunctionArgs(t, &a) || a.size() < 3) return false;
    double alpha = a.size() > 3 ? a[3] : 1.0;
    if (a.size() > 3 && alpha > 1.0) alpha = alpha / 255.0;  // a percentage was scaled to 0..255
    *argb = (uint32_t(Clamp255(alpha * 255)) << 24) | (uint32_t(Clamp255(a[0])) << 16) |
            (uint32_t(Clamp255(a[1])) << 8) | Clamp255(a[2]);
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
  const std::wstring& v = d.value;
  std::wstring lv = Lower(v);
  int fs = s->font_size;
  Length l;
  uint32_t c;
  bool ok;

  if (p == "display") {
    if (lv == L"none") s->display = Display::None;
    else if (lv == L"block" || lv == L"list-item" || lv == L"table" || lv == L"table-row" || lv == L"flex" ||
             lv == L"table-row-group")
      s->display = Display::Block;
    else if (lv == L"inline") s->display = Display::Inline;
    else if (lv == L"inline-block" || lv == L"table-cell" || lv == L"inline-table" || lv == L"inline-flex")
      s->display = Display::InlineBlock;
  } else if (p == "position") {
    if (lv == L"static") s->position = Position::Static;
    else if (lv == L"relative") s->position = Position::Relative;
    else if (lv == L"absolute" || lv == L"fixed") s->position = Position::Absolute;
  } else if (p == "left" || p == "top" || p == "right" || p == "bottom" || p == "width" || p == "height" ||
             p == "min-width" || p == "min-height" || p == "max-width" || p == "max-height") {
    if (!ParseLength(v, fs, &l)) return;
    Length* target = p == "left" ? &s->left : p == "top" ? &s->top : p == "right" ? &s->right
                   : p == "bottom" ? &s->bottom : p == "width" ? &s->width : p == "height" ? &s->height
                   : p == "min-width" ? &s->min_width : p == "min-height" ? &s->min_height
                   : p == "max-width" ? &s->max_width : &s->max_height;
    *target = l;
  } else if (p == "margin" || p == "padding") {
    std::vector<Length> sides;
    for (const std::wstring& w : Words(v)) {
      if (!ParseLength(w, fs, &l, p == "margin")) return;
      sides.push_back(l);
    }
    if (sides.size() > 4) return;
    SetSides(p == "margin" ? s->margin : s->padding, sides);
  } else if (p.compare(0, 7, "margin-") == 0 || p.compare(0, 8, "padding-") == 0) {
    bool margin = p[0] == 'm';
    std::string side = p.substr(margin ? 7 : 8);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : side == "left" ? kLeft : -1;
    if (k < 0 || !ParseLength(v, fs, &l, margin)) return;
    (margin ? s->margin : s->padding)[k] = l;
  } else if (p == "border") {
    for (int k = 0; k < 4; ++k) ApplyBorder(s, k, Words(v), fs);
  } else if (p == "border-top" || p == "border-right" || p == "border-bottom" || p == "border-left") {
    std::string side = p.substr(7);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : kLeft;
    ApplyBorder(s, k, Words(v), fs);
  } else if (p == "border-width" || p == "border-color" || p == "border-style") {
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
  } else if (p.compare(0, 7, "border-") == 0 && (p.find("-width") != std::string::npos ||
                                                   p.find("-color") != std::string::npos ||
                                                   p.find("-style") != std::string::npos)) {
    std::string side = p.substr(7, p.find('-', 7) - 7);
    int k = side == "top" ? kTop : side == "right" ? kRight : side == "bottom" ? kBottom : side == "left" ? kLeft : -1;
    if (k < 0) return;
    ApplyBorder(s, k, Words(v), fs);
  } else if (p == "box-sizing") {
    s->border_box_sizing = lv == L"border-box";
  } else if (p == "background") {
    s->background_color = 0;
    s->background_image.clear();
    s->background_repeat = Repeat::Repeat;
    s->background_x = s->background_y = Length::Pixels(0);
    ApplyBackground(s, Words(v), fs);
  } else if (p == "background-color") {
    if (ParseColor(v, &c)) s->background_color = c;
  } else if (p == "background-image") {
    std::vector<std::wstring> urls = UrlsOf(v);
    s->background_image = urls.empty() ? std::wstring() : urls[0];
  } else if (p == "background-repeat" || p == "background-position") {
    ApplyBackground(s, Words(v), fs);
  } else if (p == "color") {
    if (ParseColor(v, &c)) s->color = c;
  } else if (p == "font-family") {
    s->font_family = v;
  } else if (p == "font-size") {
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
  } else if (p == "font-weight") {
    int w = FontWeight(lv);
    if (w > 0) s->font_weight = w;
  } else if (p == "font-style") {
    s->italic = lv == L"italic" || lv == L"oblique";
  } else if (p == "font") {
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
        if (!family.empty()) s->font_family = family;
        return;
      }
    }
  } else if (p == "text-decoration") {
    s->underline = lv.find(L"underline") != std::wstring::npos;
  } else if (p == "text-align") {
    s->text_align = lv == L"center" ? TextAlign::Center : lv == L"right" ? TextAlign::Right : TextAlign::Left;
  } else if (p == "line-height") {
    if (ParseLineHeight(v, fs, &l)) s->line_height = l;
  } else if (p == "white-space") {
    s->white_space = lv == L"nowrap" ? WhiteSpace::NoWrap : lv == L"pre" ? WhiteSpace::Pre
                   : lv == L"pre-wrap" ? WhiteSpace::PreWrap : WhiteSpace::Normal;
  } else if (p == "visibility") {
    s->visible = lv != L"hidden" && lv != L"collapse";
  } else if (p == "cursor") {
    s->cursor = lv == L"pointer" || lv == L"hand" ? Cursor::Pointer : lv == L"text" ? Cursor::Text
              : lv == L"default" ? Cursor::Default : Cursor::Auto;
  } else if (p == "overflow") {
    std::vector<std::wstring> w = Words(lv);
    if (w.empty()) return;
    s->overflow_x = OverflowOf(w[0]);
    s->overflow_y = OverflowOf(w.size() > 1 ? w[1] : w[0]);
  } else if (p == "overflow-x") {
    s->overflow_x = OverflowOf(lv);
  } else if (p == "overflow-y") {
    s->overflow_y = OverflowOf(lv);
  } else if (p == "opacity") {
    wchar_t* end = nullptr;
    double o = std::wcstod(v.c_str(), &end);
    if (end != v.c_str()) s->opacity = static_cast<float>(o < 0 ? 0 : o > 1 ? 1 : o);
  } else if (p == "z-index") {
    s->z_index = _wtoi(v.c_str());
  }
}

void Cascade::AddSheet(const StyleSheet& sheet, int origin, int depth) {
  if (depth > 8) return;
  for (const auto& imported : sheet.imported)
    if (imported) AddSheet(*imported, origin, depth + 1);
  for (const Rule& r : sheet.rules)
    rules_.push_back(IndexedRule{&r, origin, static_cast<int>(rules_.size())});
}

void Cascade::SetSheets(const std::vector<std::shared_ptr<StyleSheet>>& sheets, const std::wstring& base,
                        const UrlResolver& resolve) {
  static StyleSheet* built_in = [] {
    StyleSheet* s = new StyleSheet();
    ParseStyleSheet(kBuiltInSheet, L"", [](const std::wstring&, const std::wstring& r) { return r; }, s);
    return s;
  }();
  static unsigned generations = 0;
  generation_ = ++generations;
  rules_.clear();
  base_ = base;
  resolve_ = resolve;
  AddSheet(*built_in, 0, 0);
  for (const auto& sheet : sheets)
    if (sheet) AddSheet(*sheet, 1, 0);
  index_.clear();
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Compound& last = rules_[i].rule->selector.parts.back();
    std::wstring key = !last.ids.empty() ? L"#" + last.ids[0]
                       : !last.classes.empty() ? L"." + last.classes[0]
                       : (!last.tag.empty() && last.tag != "*") ? std::wstring(last.tag.begin(), last.tag.end())
                                                                 : L"*";
    index_[key].push_back(i);
  }
}

void Cascade::Candidates(const Element* e, std::vector<const IndexedRule*>* out) const {
  std::vector<size_t> picked;
  auto add = [&](const std::wstring& key) {
    auto it = index_.find(key);
    if (it != index_.end()) picked.insert(picked.end(), it->second.begin(), it->second.end());
  };
  add(L"*");
  add(std::wstring(e->tag().begin(), e->tag().end()));
  if (const std::wstring* id = e->FindAttribute("id")) add(L"#" + *id);
  if (const std::wstring* cls = e->FindAttribute("class")) {
    size_t i = 0;
    while (i < cls->size()) {
      while (i < cls->size() && IsSpace((*cls)[i])) ++i;
      size_t start = i;
      while (i < cls->size() && !IsSpace((*cls)[i])) ++i;
      if (i > start) add(L"." + cls->substr(start, i - start));
    }
  }
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  for (size_t k : picked) out->push_back(&rules_[k]);
}

namespace {

// Whether the properties a child's style is computed from (the inherited ones) are the same.
bool SameInherited(const ComputedStyle& a, const ComputedStyle& b) {
  return a.color == b.color && a.font_family == b.font_family && a.font_size == b.font_size &&
         a.font_weight == b.font_weight && a.italic == b.italic && a.underline == b.underline &&
         a.text_align == b.text_align && a.line_height.unit == b.line_height.unit &&
         a.line_height.value == b.line_height.value && a.white_space == b.white_space && a.visible == b.visible &&
         a.cursor == b.cursor;
}

}  // namespace

void Cascade::ResolveElement(Element* e, const ComputedStyle* parent) { Compute(e, parent, true); }

bool Cascade::Compute(Element* e, const ComputedStyle* parent, bool parent_changed) {
  std::vector<const IndexedRule*> candidates, matched;
  Candidates(e, &candidates);
  for (const IndexedRule* r : candidates)
    if (Matches(r->rule->selector, e)) matched.push_back(r);
  std::stable_sort(matched.begin(), matched.end(), [](const IndexedRule* a, const IndexedRule* b) {
    if (a->origin != b->origin) return a->origin < b->origin;
    if (a->rule->selector.specificity != b->rule->selector.specificity)
      return a->rule->selector.specificity < b->rule->selector.specificity;
    return a->order < b->order;
  });
  const std::wstring* style = e->FindAttribute("style");
  Element::StyleInputs& in = e->style_inputs;
  bool same = in.valid && !parent_changed && in.generation == generation_ && in.rules.size() == matched.size() &&
              (style ? *style : std::wstring()) == in.style_attribute;
  for (size_t i = 0; same && i < matched.size(); ++i) same = in.rules[i] == matched[i]->rule;
  if (same) return false;
  bool first = !in.valid;
  in.valid = true;
  in.generation = generation_;
  in.rules.assign(matched.size(), nullptr);
  for (size_t i = 0; i < matched.size(); ++i) in.rules[i] = matched[i]->rule;
  in.style_attribute = style ? *style : std::wstring();

  static const ComputedStyle kInitial;
  const ComputedStyle& p = parent ? *parent : kInitial;
  ComputedStyle s;
  s.color = p.color;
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

  std::vector<Declaration> inline_decls;
  if (style) ParseDeclarations(*style, base_, resolve_, &inline_decls);
  std::vector<const Declaration*> ordered;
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
  int font_size = s.font_size;
  for (const Declaration* d : ordered) {
    if (d->property == "font-size") continue;
    ApplyDeclaration(*d, p, &s);
    s.font_size = font_size;
  }
  bool inherited_changed = first || !SameInherited(e->style, s);
  e->style = s;
  return inherited_changed;
}

void Cascade::ResolveTree(Element* e, const ComputedStyle* parent, bool parent_changed) {
  if (e->is_text()) {
    if (parent) e->style = *parent;
    return;
  }
  bool changed = Compute(e, parent, parent_changed);
  for (Element* c : e->children()) ResolveTree(c, &e->style, changed);
}

void Cascade::Resolve(Element* root) {
  if (root) ResolveTree(root, nullptr, false);
}

}  // namespace kzui
