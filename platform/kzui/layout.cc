/*
 * Turns a styled element tree into boxes, inline fragments and text pieces whose coordinates are
 * common to the whole tree. LayoutBlock settles a box's width and margins, has LayoutChildren
 * stack the block children and pass runs of inline content to LayoutInlineRun, and fixes the
 * height last. Floats and inline blocks come back into LayoutBlock at (0, 0) and are moved into
 * place by Translate once the line knows where they go. Absolutely positioned elements are only
 * collected on the way and laid out when the size of their positioned ancestor is known. The
 * floats in force and the current line width are members that nested calls replace and put back,
 * so the order of these steps matters.
 */
#include "platform/kzui/layout.h"

#include <algorithm>

#include "platform/kzui/controls.h"
#include "platform/kzui/fonts.h"
#include "platform/kzui/htmlayout.h"

namespace kzui {

namespace {

// The no-break space is not in the list, so it stays inside words and never collapses.
bool IsSpaceChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Characters between which a line may break without a space: CJK ideographs, kana, hangul, full-width forms.
bool IsBreakAnywhere(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F);
}

using Token = TextWord;

// Splits text by the white-space rules: spaces collapse (normal, nowrap) or stay (pre, pre-wrap); line feeds
// break in the pre forms.
void Tokenize(const std::wstring& text, WhiteSpace ws, std::vector<Token>* out) {
  // In normal text "a  b" gives the word "a", one space and the word "b"; in pre-wrap the space
  // token keeps both blanks.
  bool pre = ws == WhiteSpace::Pre || ws == WhiteSpace::PreWrap;
  size_t i = 0, n = text.size();
  while (i < n) {
    wchar_t c = text[i];
    // Carriage returns vanish, so CR LF in the pre forms yields one break and not two.
    if (c == L'\r') {
      ++i;
      continue;
    }
    if (pre && c == L'\n') {
      out->push_back(Token{Token::Break, L""});
      ++i;
      continue;
    }
    if (IsSpaceChar(c)) {
      size_t j = i;
      std::wstring spaces;
      // In the pre forms the run of blanks stops at a line feed, which the outer loop then turns
      // into a break of its own.
      while (j < n && IsSpaceChar(text[j]) && !(pre && text[j] == L'\n')) {
        if (text[j] != L'\r') spaces += text[j] == L'\t' ? std::wstring(pre ? 4 : 1, L' ') : std::wstring(1, L' ');
        ++j;
      }
      // Pre blanks become a word, not a space, so the trimming at line ends and the collapsing in
      // CollectItems leave them alone.
      if (ws == WhiteSpace::Pre) {
        out->push_back(Token{Token::Word, spaces});
      } else {
        out->push_back(Token{Token::Space, pre ? spaces : L" "});
      }
      i = j;
      continue;
    }
    if (IsBreakAnywhere(c)) {
      // One character per word, flagged as CJK: the flag is what later allows a line to break on
      // either side of it.
      out->push_back(Token{Token::Word, std::wstring(1, c), true});
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !IsSpaceChar(text[j]) && !IsBreakAnywhere(text[j])) ++j;
    out->push_back(Token{Token::Word, text.substr(i, j - i)});
    i = j;
  }
}

// The words of a text node with their widths, measured again only when the text or its font changed.
const std::vector<TextWord>& WordsOf(Element* node) {
  // The result refers to the node's own cache and holds until its text, font or white-space mode
  // changes and it is measured again. Layout asks for the same words several times (intrinsic
  // widths, then the lines), so the cache spares repeated measuring.
  const ComputedStyle& s = node->style;
  MeasuredText& m = node->box.measured;
  const Font* font = FontCache::Instance().ForStyle(s);
  if (m.font == font && m.white_space == static_cast<int>(s.white_space) && m.text == node->text()) return m.words;
  m.words.clear();
  Tokenize(node->text(), s.white_space, &m.words);
  for (TextWord& w : m.words) {
    if (w.kind != TextWord::Break)
      w.width = FontCache::Instance().MeasureWithFallback(s, w.text.c_str(), w.text.size());
  }
  m.text = node->text();
  m.font = font;
  m.white_space = static_cast<int>(s.white_space);
  return m.words;
}

// A negative base stands for an unknown size and is taken as 0.
int Resolve(const Length& l, int base) { return l.Resolve(base < 0 ? 0 : base, 0); }

bool IsFloat(const Element* e) { return !e->is_text() && e->style.float_side != FloatSide::None; }

// Inline-level, or a float: either goes into a run of inline content.
bool IsInlineLevel(const Element* e) {
  // Text comes first in the test because a text node must not be judged by its style: it is always
  // inline.
  return e->is_text() || e->style.display == Display::Inline || e->style.display == Display::InlineBlock ||
         IsFloat(e);
}

std::wstring TypeOf(const Element* e) {
  const std::wstring* t = e->FindAttribute("type");
  return t ? *t : std::wstring();
}

// The offset of a relatively positioned box from where layout put it.
void RelativeOffset(const ComputedStyle& s, int cb_w, int cb_h, int* dx, int* dy) {
  *dx = *dy = 0;
  if (s.position != Position::Relative) return;
  *dx = !s.left.is_auto() ? s.left.Resolve(cb_w, 0) : !s.right.is_auto() ? -s.right.Resolve(cb_w, 0) : 0;
  *dy = !s.top.is_auto() ? s.top.Resolve(cb_h, 0) : !s.bottom.is_auto() ? -s.bottom.Resolve(cb_h, 0) : 0;
}

bool IsButtonInput(const Element* e) {
  if (e->tag() != "input") return false;
  std::wstring t = TypeOf(e);
  return t == L"button" || t == L"submit" || t == L"reset";
}

// Whether a float's margin box reaches into the band [y, y + h) (a band of no height counts as one pixel).
bool Overlaps(const RECT& box, int y, int h) { return box.bottom > y && box.top < y + std::max(1, h); }

}  // namespace

// These elements get their size from ReplacedSize, and LayoutBlock does not lay out their
// children. A type attribute of "progress" makes any tag one of them. The button tag is not in the
// list: its children are laid out as content.
bool IsReplaced(const Element* e) {
  const std::string& t = e->tag();
  return t == "img" || t == "input" || t == "textarea" || t == "progress" || t == "select" ||
         TypeOf(e) == L"progress";
}

// One piece of inline content in document order. Open and Close bracket the items of an inline
// element and carry the width of its left and right margin, border and padding, so the line can be
// filled by adding up widths without looking at the tree.
struct Layout::Item {
  enum Kind { Word, Space, Atomic, Float, Open, Close, Break } kind;
  Element* owner;
  std::wstring text;
  int width = 0;
  int ascent = 0, descent = 0;  // an atomic box: above and below its baseline
  int rel_dx = 0, rel_dy = 0;   // an atomic box or a float: its relative offset, applied after placing
  // The line may end in front of this item. It is decided while collecting, when the neighbouring
  // items are known.
  bool break_before = false;
  bool cjk = false;
  bool nowrap = false;
  bool placed = false;  // a float
};

int Layout::LineHeightOf(const ComputedStyle& s, int* ascent) {
  const Font* f = FontCache::Instance().ForStyle(s);
  // A plain number multiplies the font size, rounded to the nearest pixel; pixels are taken as
  // they are; everything else falls back to the font's own height. The difference from the font
  // height is split above and below the text: with height 16, ascent 12 and a line height of 20,
  // the ascent becomes 14 and 6 remain below the baseline.
  int lh = s.line_height.unit == Length::Number ? static_cast<int>(s.line_height.value * s.font_size + 0.5f)
           : s.line_height.unit == Length::Px   ? s.line_height.Resolve(0, 0)
                                                 : f->height();
  *ascent = f->ascent() + (lh - f->height()) / 2;
  return lh;
}

// Clears the results of the previous layout in the whole subtree, so that elements the new one
// skips do not look laid out. The scroll position and the measured words are kept on purpose:
// LayoutBlock clamps the first, WordsOf checks the second.
void Layout::Reset(Element* e) {
  e->box.laid_out = false;
  e->box.baseline = LayoutBox::kNoBaseline;
  e->box.fragments.clear();
  e->box.pieces.clear();
  for (Element* c : e->children()) Reset(c);
}

// Coordinates are not relative to the parent, so moving a box means moving its whole subtree,
// along with its baseline, fragments and text pieces. A missing baseline is a marker value and
// must not be shifted, or it would pass for a real one.
void Layout::Translate(Element* e, int dx, int dy) {
  if (!dx && !dy) return;
  OffsetRect(&e->box.border_box, dx, dy);
  if (e->box.baseline != LayoutBox::kNoBaseline) e->box.baseline += dy;
  for (RECT& r : e->box.fragments) OffsetRect(&r, dx, dy);
  for (TextPiece& p : e->box.pieces) {
    p.x += dx;
    p.baseline += dy;
    p.top += dy;
    p.bottom += dy;
  }
  for (Element* c : e->children()) Translate(c, dx, dy);
}

static void ReplacedSize(const Element* e, const LayoutEnv& env, int* w, int* h) {
  *w = 0;
  *h = 0;
  if (e->tag() == "img") {
    const Image* img = env.image_of ? env.image_of(e) : nullptr;
    if (img) {
      *w = img->width;
      *h = img->height;
    }
    const std::wstring* aw = e->FindAttribute("width");
    const std::wstring* ah = e->FindAttribute("height");
    // The natural size is kept aside because the attributes overwrite it, and the ratio below
    // needs it.
    int iw = *w, ih = *h;
    if (aw && _wtoi(aw->c_str()) > 0) *w = _wtoi(aw->c_str());
    if (ah && _wtoi(ah->c_str()) > 0) *h = _wtoi(ah->c_str());
    // With only one attribute given the other side follows the image's ratio: a 200 x 100 image
    // with width 50 becomes 50 x 25. An unusable width such as "0" left *w at its natural value,
    // so the height comes out unchanged.
    if (aw && !ah && iw > 0) *h = *w * ih / iw;
    if (ah && !aw && ih > 0) *w = *h * iw / ih;
    return;
  }
  // Sized by its label; without a value attribute the width is 0 and the height is still one line
  // of the font.
  if (IsButtonInput(e)) {
    const std::wstring* v = e->FindAttribute("value");
    std::wstring text = v ? *v : L"";
    *w = FontCache::Instance().MeasureWithFallback(e->style, text.c_str(), text.size());
    *h = FontCache::Instance().ForStyle(e->style)->height();
    return;
  }
  if (e->tag() == "textarea") {
    *w = 200;
    *h = 60;
  } else if (e->tag() == "input" && (TypeOf(e) == L"checkbox" || TypeOf(e) == L"radio")) {
    *w = *h = 13;
  } else {
    *w = 150;
    *h = FontCache::Instance().ForStyle(e->style)->height() + 4;
  }
}

// Adds up widths as if no line ever wrapped. min_w grows to the widest piece that cannot be
// broken, line_w is the line being filled, and max_w the widest finished line; the last line is
// still in line_w on return, so the caller has to take the maximum of both. Words of 20, a space
// of 5 and another word of 20 give min_w 20 and line_w 45.
void Layout::IntrinsicInline(Element* e, int* min_w, int* line_w, int* max_w) {
  for (Element* c : e->children()) {
    if (c->is_text()) {
      const std::vector<Token>& tokens = WordsOf(c);
      bool nowrap = c->style.white_space == WhiteSpace::NoWrap || c->style.white_space == WhiteSpace::Pre;
      int run = 0;  // unbreakable run
      for (const Token& t : tokens) {
        if (t.kind == Token::Break) {
          *max_w = std::max(*max_w, *line_w);
          *line_w = 0;
          run = 0;
          continue;
        }
        int w = t.width;
        *line_w += w;
        // A space ends the unbreakable run only where lines may wrap; with nowrap it counts as
        // part of the run, and the whole text becomes the minimum.
        if (t.kind == Token::Space && !nowrap) {
          run = 0;
        } else {
          run = (t.cjk && !nowrap) ? w : run + w;
          *min_w = std::max(*min_w, run);
        }
      }
      continue;
    }
    const ComputedStyle& s = c->style;
    // Neither takes room in the flow, so neither may widen the parent.
    if (s.display == Display::None || s.position == Position::Absolute) continue;
    if (c->tag() == "br") {
      *max_w = std::max(*max_w, *line_w);
      *line_w = 0;
      continue;
    }
    // A block closes the line before it and starts a new one after it, so its widths compete with
    // the lines and are not added to them.
    if (s.display == Display::Block && !IsReplaced(c) && !IsFloat(c)) {
      *max_w = std::max(*max_w, *line_w);
      *line_w = 0;
      int a, b;
      Intrinsic(c, &a, &b);
      *min_w = std::max(*min_w, a);
      *max_w = std::max(*max_w, b);
      continue;
    }
    if (s.display == Display::Inline && !IsReplaced(c)) {
      int side = Resolve(s.margin[kLeft], 0) + s.Border(kLeft) + Resolve(s.padding[kLeft], 0) +
                 Resolve(s.margin[kRight], 0) + s.Border(kRight) + Resolve(s.padding[kRight], 0);
      *line_w += side;
      IntrinsicInline(c, min_w, line_w, max_w);
      continue;
    }
    // What is left (floats, inline blocks, replaced elements) stands on the current line with its
    // outer width, margins included.
    int a, b;
    Intrinsic(c, &a, &b);
    *min_w = std::max(*min_w, a);
    *line_w += b;
  }
}

// Gives outer widths: content plus padding, border and margins. The containing width is not known
// at this point, so percentages in those are resolved against 0.
void Layout::Intrinsic(Element* e, int* min_w, int* max_w) {
  const ComputedStyle& s = e->style;
  int hor = s.Border(kLeft) + s.Border(kRight) + Resolve(s.padding[kLeft], 0) + Resolve(s.padding[kRight], 0);
  int margins = Resolve(s.margin[kLeft], 0) + Resolve(s.margin[kRight], 0);
  int mn = 0, mx = 0;
  if (s.width.unit == Length::Px) {
    // mn and mx are content widths. A border-box width of 100 with 20 of padding and border counts
    // as 80 here and gets the 20 back at the end.
    mn = mx = s.width.Resolve(0, 0) - (s.border_box_sizing ? hor : 0);
  } else if (IsReplaced(e)) {
    int w, h;
    ReplacedSize(e, env_, &w, &h);
    mn = mx = w;
  } else {
    int line = 0;
    IntrinsicInline(e, &mn, &line, &mx);
    mx = std::max(mx, line);
  }
  if (s.min_width.unit == Length::Px) {
    int m = s.min_width.Resolve(0, 0) - (s.border_box_sizing ? hor : 0);
    mn = std::max(mn, m);
    mx = std::max(mx, m);
  }
  if (s.max_width.unit == Length::Px) {
    int m = s.max_width.Resolve(0, 0) - (s.border_box_sizing ? hor : 0);
    // The maximum never pushes mx below mn, so the minimum wins when the two conflict.
    mx = std::min(mx, std::max(m, mn));
  }
  mx = std::max(mx, mn);
  *min_w = std::max(0, mn) + hor + margins;
  *max_w = std::max(0, mx) + hor + margins;
}

void Layout::Atomic(Element* e, int cb_width, std::vector<AbsoluteItem>* absolutes, Item* item) {
  // Laid out at (0, 0) with shrink-to-fit width and unknown height; LineInlineRun or PlaceFloat
  // moves it later by the distance from there. h is the outer height, margins included.
  int h = LayoutBlock(e, 0, 0, cb_width, -1, true, absolutes);
  LayoutBox& b = e->box;
  item->kind = IsFloat(e) ? Item::Float : Item::Atomic;
  item->owner = e;
  item->width = (b.border_box.right - b.border_box.left) + b.margin[kLeft] + b.margin[kRight];
  // Placed in the line without its relative offset, which goes on afterwards.
  RelativeOffset(e->style, cb_width, -1, &item->rel_dx, &item->rel_dy);
  Translate(e, -item->rel_dx, -item->rel_dy);
  // An inline block sits on its last line's baseline, unless it clips its content or has no lines.
  int top = b.border_box.top - b.margin[kTop];
  bool own_baseline = b.baseline != LayoutBox::kNoBaseline && e->style.overflow_y == Overflow::Visible;
  // A box 40 high whose last baseline is 30 below its top gets ascent 30 and descent 10. Without a
  // baseline of its own the ascent is the full height, so its bottom margin edge rests on the
  // line's baseline.
  item->ascent = own_baseline ? b.baseline - top : h;
  item->descent = h - item->ascent;
}

// Flattens a subtree into items. last_space is carried from node to node, so a space at the end of
// one element swallows the one at the start of the next.
void Layout::CollectItems(Element* node, std::vector<Item>* items, std::vector<AbsoluteItem>* absolutes,
                          bool* last_space) {
  // Whether a line may break after what precedes the new item. Element borders and floats are
  // looked past, so "foo" followed by a bold "bar" stays one word; a space, an atomic box or a CJK
  // character on either side allows the break.
  auto prev_kind_breaks = [&](bool cjk) {
    for (size_t k = items->size(); k-- > 0;) {
      const Item& p = (*items)[k];
      if (p.kind == Item::Open || p.kind == Item::Close || p.kind == Item::Float) continue;
      return p.kind == Item::Space || p.kind == Item::Atomic || p.cjk || cjk;
    }
    return false;
  };
  if (node->is_text()) {
    const ComputedStyle& s = node->style;
    const std::vector<Token>& tokens = WordsOf(node);
    int line_ascent;
    int line_height = LineHeightOf(s, &line_ascent);
    bool nowrap = s.white_space == WhiteSpace::NoWrap || s.white_space == WhiteSpace::Pre;
    bool collapse = s.white_space == WhiteSpace::Normal || s.white_space == WhiteSpace::NoWrap;
    for (const Token& t : tokens) {
      Item it;
      it.owner = node;
      it.nowrap = nowrap;
      if (t.kind == Token::Break) {
        it.kind = Item::Break;
        // A forced break counts as a space already seen, so blanks that follow it collapse away at
        // the start of the next line.
        items->push_back(it);
        *last_space = true;
        continue;
      }
      if (t.kind == Token::Space && collapse && *last_space) continue;
      it.kind = t.kind == Token::Space ? Item::Space : Item::Word;
      it.text = t.text;
      it.cjk = t.cjk;
      it.width = t.width;
      it.ascent = line_ascent;
      it.descent = line_height - line_ascent;
      it.break_before = !nowrap && it.kind == Item::Word && prev_kind_breaks(t.cjk);
      *last_space = it.kind == Item::Space && collapse;
      items->push_back(it);
    }
    return;
  }
  const ComputedStyle& s = node->style;
  if (s.display == Display::None || (node->own_state() & STATE_POPUP)) return;
  if (s.position == Position::Absolute) {
    // The static position is not known yet; LayoutInlineRun fills it in after collecting.
    absolutes->push_back(AbsoluteItem{node, 0, 0});
    return;
  }
  if (node->tag() == "br") {
    Item it;
    it.kind = Item::Break;
    it.owner = node;
    items->push_back(it);
    *last_space = true;
    return;
  }
  if (s.display == Display::Inline && !IsReplaced(node)) {
    Item open;
    open.kind = Item::Open;
    open.owner = node;
    open.width = Resolve(s.margin[kLeft], 0) + s.Border(kLeft) + Resolve(s.padding[kLeft], 0);
    open.descent = LineHeightOf(s, &open.ascent) - open.ascent;
    items->push_back(open);
    for (Element* c : node->children()) CollectItems(c, items, absolutes, last_space);
    Item close;
    close.kind = Item::Close;
    close.owner = node;
    close.width = Resolve(s.margin[kRight], 0) + s.Border(kRight) + Resolve(s.padding[kRight], 0);
    items->push_back(close);
    return;
  }
  Item it;
  // current_width_ is the width of the run being collected, so LayoutInlineRun has to set it
  // before it calls this method.
  Atomic(node, current_width_, absolutes, &it);
  it.break_before = true;
  items->push_back(it);
  if (it.kind != Item::Float) *last_space = false;  // a float leaves the spaces around it to collapse
}

// The horizontal room that the floats leave between y and y + h. Floats from both sides can
// overlap, so right may end up smaller than left; callers compare the difference with what they
// need.
void Layout::Band(int y, int h, int cx, int width, int* left, int* right) const {
  *left = cx;
  *right = cx + width;
  if (!floats_) return;
  for (const FloatContext::Placed& f : floats_->floats) {
    if (!Overlaps(f.box, y, h)) continue;
    if (f.left) *left = std::max<int>(*left, f.box.right);
    else *right = std::min<int>(*right, f.box.left);
  }
}

// Moves y down to the lowest end of the floats to be cleared and never up. The comparison pairs
// left with left floats and right with right ones.
int Layout::ClearedY(Clear clear, int y) const {
  if (clear == Clear::None || !floats_) return y;
  for (const FloatContext::Placed& f : floats_->floats)
    if (clear == Clear::Both || (clear == Clear::Left) == f.left) y = std::max<int>(y, f.box.bottom);
  return y;
}

// The nearest end of a float that reaches into the band, or 0 when there is none. An overlapping
// float ends below y, so a caller that moves to the result always makes progress and its loop
// ends.
int Layout::NextFloatEnd(int y, int h) const {
  int next = 0;
  if (!floats_) return 0;
  for (const FloatContext::Placed& f : floats_->floats)
    if (Overlaps(f.box, y, h) && (!next || f.box.bottom < next)) next = f.box.bottom;
  return next;
}

// Expects a float that Atomic has laid out already and a float context in floats_, which
// LayoutBlock sets up before any content is laid out.
void Layout::PlaceFloat(Element* f, int y, int cx, int width) {
  LayoutBox& b = f->box;
  int w = (b.border_box.right - b.border_box.left) + b.margin[kLeft] + b.margin[kRight];
  int h = (b.border_box.bottom - b.border_box.top) + b.margin[kTop] + b.margin[kBottom];
  bool left = f->style.float_side == FloatSide::Left;
  // A float never starts higher than the one placed before it, hence lowest_top.
  y = ClearedY(f->style.clear, std::max(y, floats_->lowest_top));
  int l, r;
  for (;;) {
    // In a width of 300 with a left float 200 wide and 50 high at y 0, a second one of 200 finds
    // only 100 free, moves to y 50 and fits there. With no float left in the way it is placed even
    // if it is too wide.
    Band(y, h, cx, width, &l, &r);
    int next = NextFloatEnd(y, h);
    // Beside the earlier floats when it fits there, else lower down where one of them ends.
    if (r - l >= w || !next) break;
    y = next;
  }
  int x = left ? l : r - w;
  int dx, dy;
  RelativeOffset(f->style, width, -1, &dx, &dy);
  Translate(f, x - (b.border_box.left - b.margin[kLeft]), y - (b.border_box.top - b.margin[kTop]));
  // The recorded box leaves out the relative offset, which is added to the element only
  // afterwards: text flows around the place the float would have had without it.
  floats_->floats.push_back(FloatContext::Placed{RECT{x, y, x + w, y + h}, left});
  floats_->lowest_top = y;
  Translate(f, dx, dy);
}

// Builds lines out of a run of inline siblings and returns their total height, or 0 when the run
// holds nothing that makes a line. last_baseline is written for each finished line, so it ends up
// as that of the last one and stays untouched without lines.
int Layout::LayoutInlineRun(Element* container, const std::vector<Element*>& run, int cx, int cy, int width,
                            std::vector<AbsoluteItem>* absolutes, int* last_baseline) {
  std::vector<Item> items;
  bool last_space = true;
  // Collecting lays out inline blocks, whose own runs come through here again and change
  // current_width_; the outer value has to be put back.
  int saved_width = current_width_;
  current_width_ = width;
  size_t abs_before = absolutes->size();
  for (Element* n : run) CollectItems(n, &items, absolutes, &last_space);
  current_width_ = saved_width;
  // This covers elements found inside nested inline blocks too. Their positions came from a layout
  // at (0, 0) and would mean nothing here, so all get the start of the run.
  for (size_t k = abs_before; k < absolutes->size(); ++k) {
    (*absolutes)[k].static_x = cx;
    (*absolutes)[k].static_y = cy;
  }
  // Blanks between two blocks must not produce an empty line, so collapsible spaces and bare
  // inline elements do not count as content.
  bool content = false;
  for (const Item& it : items)
    if (it.kind == Item::Word || it.kind == Item::Atomic || it.kind == Item::Break ||
        (it.kind == Item::Space && container->style.white_space == WhiteSpace::PreWrap))
      content = true;
  if (!content) {
    // No lines: the floats go where the lines would have begun.
    for (Item& it : items)
      if (it.kind == Item::Float) PlaceFloat(it.owner, cy, cx, width);
    return 0;
  }

  const ComputedStyle& cs = container->style;
  int strut_ascent;
  // The container's own line height is the least a line can have, whatever stands on it.
  int strut = LineHeightOf(cs, &strut_ascent);
  int y = cy;
  std::vector<std::pair<Element*, int>> open;  // inline elements open across lines, with their start x
  size_t start = 0;
  while (start < items.size()) {
    // Fill one line from start: [start, end), in the room the floats leave at this height.
    int left, right;
    Band(y, strut, cx, width, &left, &right);
    size_t end = start;
    int x = 0;
    bool placeable_seen = false;
    std::vector<size_t> later_floats;  // placed below this line
    bool pushed_down = false;
    for (; end < items.size(); ++end) {
      Item& it = items[end];
      // The break belongs to the line it ends, so the next line starts after it.
      if (it.kind == Item::Break) {
        ++end;
        break;
      }
      if (it.kind == Item::Float) {
        // When a line is filled again after moving down, the floats it has already placed come by
        // a second time and must be left alone.
        if (it.placed) continue;
        // With 100 of room and 70 used, a float of 30 still goes beside the line and one of 40
        // waits until the line is done. On an empty line it is placed at once, and PlaceFloat
        // finds a lower spot if needed.
        if (x == 0 || x + it.width <= right - left) {
          // It fits beside what the line holds so far: at the top of this line, which gets narrower.
          PlaceFloat(it.owner, y, cx, width);
          Band(y, strut, cx, width, &left, &right);
        } else {
          later_floats.push_back(end);
        }
        it.placed = true;
        continue;
      }
      bool placeable = it.kind == Item::Word || it.kind == Item::Atomic;
      // With 100 of room and x at 90, a word of 20 goes to the next line. At x 0 there is no
      // break, however wide the word: a new line would be no wider, and the loop would never get
      // past it.
      if (placeable && it.break_before && x > 0 && x + it.width > right - left) {
        // The line ends before it, and before the inline boxes that open right in front of it (unless they
        // are all the line holds: then it overflows the line instead).
        size_t j = end;
        while (j > start && items[j - 1].kind == Item::Open) --j;
        if (j > start) {
          end = j;
          break;
        }
      }
      if (placeable && !placeable_seen && x + it.width > right - left && right - left < width) {
        // Not even the first piece fits beside the floats: the line moves down below one of them.
        int next = NextFloatEnd(y, strut);
        // Only a real step down restarts the line; otherwise the piece is allowed to overflow.
        if (next > y) {
          y = next;
          pushed_down = true;
          break;
        }
      }
      if (it.kind == Item::Space && x == 0) continue;
      if (placeable) placeable_seen = true;
      x += it.width;
    }
    if (pushed_down) {
      for (size_t k : later_floats) items[k].placed = false;  // still to come when the line is filled again
      continue;
    }
    size_t b = start, e = end;
    // start moves on before any of the paths that skip to the next line, or a line without content
    // would be filled again forever.
    start = end;
    // Collapsible spaces at the start and the end of a line take no room.
    for (size_t k = b; k < e; ++k) {
      if (items[k].kind == Item::Open || items[k].kind == Item::Close || items[k].kind == Item::Float) continue;
      if (items[k].kind != Item::Space) break;
      items[k].width = 0;
    }
    for (size_t k = e; k-- > b;) {
      Item::Kind kind = items[k].kind;
      if (kind == Item::Open || kind == Item::Close || kind == Item::Break || kind == Item::Float) continue;
      if (kind != Item::Space) break;
      // A width of 0 keeps trailing spaces out of line_w, so centred and right-aligned lines are
      // placed by their visible words. No text piece is made for them either.
      if (cs.white_space != WhiteSpace::PreWrap) items[k].width = 0;
    }
    // The line's height: baseline-aligned pieces give its ascent and descent; boxes aligned to its top or
    // bottom make it at least as high as they are.
    int line_w = 0, ascent = strut_ascent, descent = strut - strut_ascent, tallest_top = 0, tallest_bottom = 0;
    bool has_content = false;
    for (size_t k = b; k < e; ++k) {
      Item& it = items[k];
      if (it.kind == Item::Float) continue;
      line_w += it.width;
      if (it.kind == Item::Word || it.kind == Item::Atomic || it.kind == Item::Break || it.width > 0) has_content = true;
      if (it.kind == Item::Atomic) {
        const ComputedStyle& s = it.owner->style;
        // Vertical alignment refers to the parent's font and line height, not to those of the box
        // itself.
        const ComputedStyle& ps = it.owner->parent() ? it.owner->parent()->style : cs;
        const Font* pf = FontCache::Instance().ForStyle(ps);
        int h = it.ascent + it.descent;
        switch (s.vertical_align) {
          case VerticalAlign::Middle:
            // Puts the middle of the box half an x-height above the baseline: with an x-height of
            // 8 and a box of 20, 14 lie above the baseline and 6 below.
            it.ascent = static_cast<int>(pf->x_height() / 2 + h / 2.0f + 0.5f);
            break;
          case VerticalAlign::TextTop:
            it.ascent = pf->ascent();
            break;
          case VerticalAlign::TextBottom:
            it.ascent = h - pf->descent();
            break;
          case VerticalAlign::Shift: {
            int lh_ascent;
            it.ascent += s.vertical_shift.Resolve(LineHeightOf(ps, &lh_ascent), 0);
            break;
          }
          case VerticalAlign::Top:
            tallest_top = std::max(tallest_top, h);
            break;
          case VerticalAlign::Bottom:
            tallest_bottom = std::max(tallest_bottom, h);
            break;
          case VerticalAlign::Baseline:
            break;
        }
        // Keeps ascent plus descent equal to the box height after the shift; the placing step
        // below relies on that sum.
        it.descent = h - it.ascent;
        // These boxes align to the finished line, so they must not influence where its baseline
        // goes.
        if (s.vertical_align == VerticalAlign::Top || s.vertical_align == VerticalAlign::Bottom) continue;
      }
      if (it.kind == Item::Word || it.kind == Item::Atomic || it.kind == Item::Open || it.kind == Item::Space) {
        ascent = std::max(ascent, it.ascent);
        descent = std::max(descent, it.descent);
      }
    }
    if (!has_content) {
      for (size_t k : later_floats) PlaceFloat(items[k].owner, y, cx, width);
      continue;
    }
    // A box aligned to the bottom that is taller than the rest puts the rest at the bottom of the line; one
    // aligned to the top leaves it at the top.
    if (tallest_bottom > ascent + descent) ascent = tallest_bottom - descent;
    // With ascent 12, descent 4 and a top-aligned box of 30, the descent grows to 18 and the
    // baseline stays 12 below the top of the line. For a bottom-aligned box of 30 the ascent grows
    // to 26 instead.
    if (tallest_top > ascent + descent) descent = tallest_top - ascent;
    int line_h = ascent + descent;
    int baseline = y + ascent;
    *last_baseline = baseline;
    int room = right - left;
    int offset = 0;
    // An overfull line gets offset 0 and sticks out on the right, not on both sides.
    if (cs.text_align == TextAlign::Center) offset = std::max(0, (room - line_w) / 2);
    if (cs.text_align == TextAlign::Right) offset = std::max(0, room - line_w);
    int px = left + offset;
    // Elements carried over from the previous line start their fragment on this one at its left
    // end.
    for (auto& o : open) o.second = px;
    for (size_t k = b; k < e; ++k) {
      Item& it = items[k];
      switch (it.kind) {
        case Item::Word:
        case Item::Space:
          if (it.width > 0) {
            std::vector<TextPiece>& pieces = it.owner->box.pieces;
            if (!pieces.empty() && pieces.back().baseline == baseline && pieces.back().x + pieces.back().width == px) {
              // Words of one text on one line are drawn as one piece.
              pieces.back().text += it.text;
              pieces.back().width += it.width;
              break;
            }
            TextPiece p;
            p.text = it.text;
            p.x = px;
            p.baseline = baseline;
            p.width = it.width;
            p.top = y;
            p.bottom = y + line_h;
            it.owner->box.pieces.push_back(p);
            it.owner->box.laid_out = true;
          }
          break;
        case Item::Atomic: {
          const LayoutBox& ab = it.owner->box;
          int h = it.ascent + it.descent;
          VerticalAlign va = it.owner->style.vertical_align;
          int top = va == VerticalAlign::Top ? y : va == VerticalAlign::Bottom ? y + line_h - h : baseline - it.ascent;
          // The distance is taken from the box's present margin edge to its place in the line, and
          // the relative offset that Atomic took off is added back.
          Translate(it.owner, px - (ab.border_box.left - ab.margin[kLeft]) + it.rel_dx,
                    top - (ab.border_box.top - ab.margin[kTop]) + it.rel_dy);
          break;
        }
        case Item::Open: {
          const ComputedStyle& s = it.owner->style;
          open.push_back({it.owner, px + Resolve(s.margin[kLeft], 0)});
          break;
        }
        case Item::Float:
        case Item::Close:
        case Item::Break:
          break;
      }
      if (it.kind == Item::Close) {
        const ComputedStyle& s = it.owner->style;
        // A fragment runs from border edge to border edge, so the margin at either end is left
        // out.
        int right_edge = px + it.width - Resolve(s.margin[kRight], 0);
        for (size_t m = open.size(); m-- > 0;) {
          if (open[m].first != it.owner) continue;
          const Font* f = FontCache::Instance().ForStyle(s);
          // The height comes from the font plus padding and border, not from the line height.
          // Vertical padding of an inline element therefore paints over neighbouring lines without
          // pushing them apart.
          RECT r{open[m].second, baseline - f->ascent() - Resolve(s.padding[kTop], 0) - s.Border(kTop), right_edge,
                 baseline + f->descent() + Resolve(s.padding[kBottom], 0) + s.Border(kBottom)};
          it.owner->box.fragments.push_back(r);
          open.erase(open.begin() + m);
          break;
        }
      }
      // Floats are placed on their own and do not advance the line.
      if (it.kind != Item::Float) px += it.width;
    }
    // Elements still open here continue on the next line; each gets a fragment up to the end of
    // this one.
    for (auto& o : open) {
      const ComputedStyle& s = o.first->style;
      const Font* f = FontCache::Instance().ForStyle(s);
      RECT r{o.second, baseline - f->ascent() - Resolve(s.padding[kTop], 0) - s.Border(kTop), px,
             baseline + f->descent() + Resolve(s.padding[kBottom], 0) + s.Border(kBottom)};
      o.first->box.fragments.push_back(r);
    }
    y += line_h;
    for (size_t k : later_floats) PlaceFloat(items[k].owner, y, cx, width);
  }
  // Inline elements: their box is the union of their fragments.
  for (const Item& it : items) {
    if (it.kind != Item::Open) continue;
    LayoutBox& bx = it.owner->box;
    const ComputedStyle& s = it.owner->style;
    for (int k = 0; k < 4; ++k) {
      bx.border[k] = s.Border(k);
      bx.padding[k] = Resolve(s.padding[k], width);
      bx.margin[k] = Resolve(s.margin[k], width);
    }
    if (bx.fragments.empty()) continue;
    RECT u = bx.fragments[0];
    for (const RECT& r : bx.fragments) UnionRect(&u, &u, &r);
    bx.border_box = u;
    bx.laid_out = true;
  }
  for (Element* n : run) {
    if (!n->is_text() || n->box.pieces.empty()) continue;
    RECT u{n->box.pieces[0].x, n->box.pieces[0].top, n->box.pieces[0].x + n->box.pieces[0].width, n->box.pieces[0].bottom};
    for (const TextPiece& p : n->box.pieces) {
      RECT r{p.x, p.top, p.x + p.width, p.bottom};
      UnionRect(&u, &u, &r);
    }
    n->box.border_box = u;
  }
  // Floats are not part of this height. LayoutBlock makes room for them in the box that holds
  // their context.
  return y - cy;
}

// Covers only what does not depend on a width. Border and padding also keep margins apart, but
// callers test those themselves, separately for the top and the bottom.
bool Layout::CollapsesWithChildren(const Element* e) {
  const ComputedStyle& s = e->style;
  return e->parent() && s.display == Display::Block && !IsFloat(e) && s.position != Position::Absolute &&
         s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible && !IsReplaced(e);
}

// The largest top margin among the first in-flow child and the first children nested in it, as far
// as nothing separates them. A child with margin 10 whose own first child has 20 gives 20; border
// or padding on top of the child stops the search at 10.
int Layout::FirstChildTopMargin(const Element* e, int width) {
  for (const Element* c : e->children()) {
    if (c->is_text()) {
      bool collapsible = c->style.white_space == WhiteSpace::Normal || c->style.white_space == WhiteSpace::NoWrap;
      for (wchar_t ch : c->text())
        if (!collapsible || !IsSpaceChar(ch)) return 0;  // lines come first
      continue;
    }
    const ComputedStyle& s = c->style;
    // Elements outside the flow do not separate the margins, so the search goes on to the next
    // child.
    if (s.display == Display::None || (c->own_state() & STATE_POPUP) || s.position == Position::Absolute || IsFloat(c))
      continue;
    if (IsInlineLevel(c) || s.clear != Clear::None) return 0;
    int own = Resolve(s.margin[kTop], width);
    if (!CollapsesWithChildren(c) || s.Border(kTop) || Resolve(s.padding[kTop], width)) return own;
    return std::max(own, FirstChildTopMargin(c, width));
  }
  return 0;
}

// Stacks the children from cy downwards and returns the height used, including the last block's
// bottom margin. That margin also goes out through trailing_margin so that LayoutBlock can take it
// off again when it collapses through the box.
int Layout::LayoutChildren(Element* e, int cx, int cy, int width, int height, std::vector<AbsoluteItem>* absolutes,
                           int absorbed_top, int* trailing_margin) {
  // A first child's margin that the box took over as its own sits above cy.
  int cursor = cy, prev_mb = absorbed_top;
  std::vector<Element*> run;
  auto flush = [&] {
    if (run.empty()) return;
    int h = LayoutInlineRun(e, run, cx, cursor, width, absolutes, &e->box.baseline);
    // A run of mere blanks has no height and keeps prev_mb, so the margins of the blocks around it
    // still collapse; a real line keeps them apart.
    if (h > 0) {
      cursor += h;
      prev_mb = 0;
    }
    run.clear();
  };
  for (Element* c : e->children()) {
    if (c->is_text()) {
      run.push_back(c);
      continue;
    }
    const ComputedStyle& s = c->style;
    if (s.display == Display::None || (c->own_state() & STATE_POPUP)) continue;
    if (s.position == Position::Absolute) {
      absolutes->push_back(AbsoluteItem{c, cx, cursor});
      continue;
    }
    if (IsInlineLevel(c)) {
      run.push_back(c);
      continue;
    }
    // The inline content gathered so far comes before this block and has to advance the cursor
    // first.
    flush();
    int mt = Resolve(s.margin[kTop], width);
    if (CollapsesWithChildren(c) && !s.Border(kTop) && !Resolve(s.padding[kTop], width))
      mt = std::max(mt, FirstChildTopMargin(c, width));
    // Makes adjoining margins overlap. The cursor already includes the previous bottom margin: at
    // 120 with a margin of 20 there and mt 10, y is 110, and the border box starts at 120, a gap
    // of 20 and not 30. For a first child with an absorbed margin of 15 and mt 15, y is cy - 15,
    // so the box starts exactly at cy.
    int y = cursor - prev_mb + std::max(prev_mb, mt) - mt;
    // Clearance puts the border box below the floats it clears.
    y = ClearedY(s.clear, y + mt) - mt;
    // A box with a formatting context of its own goes beside the floats (lower down if it does not fit).
    int bx = cx, bw = width;
    bool own_context = IsReplaced(c) || s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
    while (own_context && floats_ && !floats_->floats.empty()) {
      int l, r;
      Band(y + mt, 1, cx, width, &l, &r);
      // A box of automatic width can shrink to the room beside the floats, so one free pixel is
      // enough; a fixed width needs its outer width.
      int need = 1;
      if (s.width.unit == Length::Px)
        need = s.width.Resolve(0, 0) + Resolve(s.margin[kLeft], width) + Resolve(s.margin[kRight], width) +
               (s.border_box_sizing ? 0 : s.Border(kLeft) + s.Border(kRight) + Resolve(s.padding[kLeft], width) +
                                              Resolve(s.padding[kRight], width));
      int next = NextFloatEnd(y + mt, 1);
      if (r - l >= need || !next) {
        bx = l;
        bw = r - l;
        break;
      }
      // Lets the border box, not the margin, start where the float ends. The step always goes
      // down, so the loop ends once no float is in the way.
      y = next - mt;
    }
    int h = LayoutBlock(c, bx, y, bw, height, false, absolutes);
    // Takes in the bottom margin, which prev_mb remembers for the next block to overlap.
    cursor = y + h;
    prev_mb = c->box.margin[kBottom];
    if (c->box.baseline != LayoutBox::kNoBaseline) e->box.baseline = c->box.baseline;
  }
  flush();
  *trailing_margin = prev_mb;
  return cursor - cy;
}

// (x, y) is the corner of the margin box, and the result is the outer height with margins. A
// negative cb_h means the height of the containing block is not known. With shrink an automatic
// width fits the content instead of filling the container.
int Layout::LayoutBlock(Element* e, int x, int y, int cb_w, int cb_h, bool shrink,
                        std::vector<AbsoluteItem>* absolutes) {
  const ComputedStyle& s = e->style;
  LayoutBox& b = e->box;
  b.laid_out = true;
  b.fragments.clear();
  b.baseline = LayoutBox::kNoBaseline;
  int base = cb_w < 0 ? 0 : cb_w;
  int m[4], bd[4], p[4];
  for (int k = 0; k < 4; ++k) {
    m[k] = Resolve(s.margin[k], base);
    bd[k] = s.Border(k);
    p[k] = Resolve(s.padding[k], base);
  }
  int hor = bd[kLeft] + bd[kRight] + p[kLeft] + p[kRight];
  int ver = bd[kTop] + bd[kBottom] + p[kTop] + p[kBottom];
  bool replaced = IsReplaced(e);
  int rw = 0, rh = 0;
  if (replaced) ReplacedSize(e, env_, &rw, &rh);

  int cw;
  if (!s.width.is_auto()) {
    cw = s.width.Resolve(base, 0) - (s.border_box_sizing ? hor : 0);
  } else if (replaced) {
    cw = rw;
    if (e->tag() == "img" && !s.height.is_auto() && rh > 0) cw = s.height.Resolve(cb_h, rh) * rw / rh;
  } else if (shrink) {
    int mn = 0, mx = 0, line = 0;
    IntrinsicInline(e, &mn, &line, &mx);
    mx = std::max(mx, line);
    int avail = base - m[kLeft] - m[kRight] - hor;
    // Shrink to fit: with a minimum of 40 and a widest line of 300, room for 200 gives 200, room
    // for 20 gives 40 and room for 500 gives 300.
    cw = std::min(std::max(mn, avail), mx);
  } else {
    cw = base - m[kLeft] - m[kRight] - hor;
  }
  if (!s.max_width.is_auto()) cw = std::min(cw, s.max_width.Resolve(base, cw) - (s.border_box_sizing ? hor : 0));
  // Applied after the maximum, so the minimum wins when they contradict each other.
  if (!s.min_width.is_auto()) cw = std::max(cw, s.min_width.Resolve(base, 0) - (s.border_box_sizing ? hor : 0));
  cw = std::max(0, cw);
  if (!shrink && cb_w >= 0) {
    // Auto margins share what the width (or the maximum width) leaves of the containing block.
    int free = cb_w - cw - hor;
    if (s.margin[kLeft].is_auto() && s.margin[kRight].is_auto()) {
      // A width of 300 in a container of 500 gets 100 on each side; a box wider than its container
      // gets 0 and stays at the left.
      m[kLeft] = m[kRight] = std::max(0, free / 2);
    } else if (s.margin[kLeft].is_auto()) {
      m[kLeft] = std::max(0, free - m[kRight]);
    }
  }

  int spec_h = -1;
  // A percentage of an unknown height cannot be resolved, so the height is then treated as
  // automatic and spec_h stays -1.
  if (!s.height.is_auto() && (s.height.unit == Length::Px || cb_h >= 0))
    spec_h = std::max(0, s.height.Resolve(cb_h, 0) - (s.border_box_sizing ? ver : 0));
  if (replaced && spec_h < 0) {
    spec_h = rh;
    // A width set by style carries the ratio over to the height: a 200 x 100 image at width 80
    // gets height 40.
    if (e->tag() == "img" && !s.width.is_auto() && rw > 0) spec_h = cw * rh / rw;
  }

  // The first child's top margin joins this box's own when nothing (border, padding, a formatting context
  // of its own) keeps them apart; the last child's bottom margin likewise, when the height is auto.
  bool collapses = CollapsesWithChildren(e);
  int absorbed_top = 0;
  if (collapses && !bd[kTop] && !p[kTop]) {
    // Has to be known before the children are laid out, because cy depends on it. LayoutChildren
    // gets the same value so that it does not count the margin again.
    absorbed_top = FirstChildTopMargin(e, cw);
    m[kTop] = std::max(m[kTop], absorbed_top);
  }
  int cx = x + m[kLeft] + bd[kLeft] + p[kLeft];
  int cy = y + m[kTop] + bd[kTop] + p[kTop];
  // An element without a parent counts as positioned, so absolute elements with no positioned
  // ancestor still end up in its list.
  bool positioned = s.position != Position::Static || !e->parent();
  std::vector<AbsoluteItem> own;
  std::vector<AbsoluteItem>* abs = positioned ? &own : absolutes;
  // The root, floats, inline blocks, absolutely positioned boxes and boxes that clip their content hold
  // their floats (and make room for them in their height); other blocks share their parent's.
  bool own_context = !floats_ || !e->parent() || IsFloat(e) || s.position == Position::Absolute ||
                     s.display == Display::InlineBlock || s.overflow_x != Overflow::Visible ||
                     s.overflow_y != Overflow::Visible;
  FloatContext context;
  FloatContext* outer_context = floats_;
  // context lives on this call's stack, so floats_ must be set back before returning.
  if (own_context) floats_ = &context;
  int children_h = 0, trailing_margin = 0;
  if (!replaced) children_h = LayoutChildren(e, cx, cy, cw, spec_h, abs, absorbed_top, &trailing_margin);
  if (collapses && !bd[kBottom] && !p[kBottom] && s.height.is_auto() && s.min_height.is_auto()) {
    // A last child 50 high with a bottom margin of 10 gave 60; the box keeps 50, and the 10 move
    // into its own margin.
    children_h -= trailing_margin;
    m[kBottom] = std::max(m[kBottom], trailing_margin);
  }
  // context stays empty when the parent's floats are shared, so only a box that holds its own
  // floats grows for them.
  for (const FloatContext::Placed& f : context.floats) children_h = std::max<int>(children_h, f.box.bottom - cy);
  floats_ = outer_context;
  int ch = spec_h >= 0 ? spec_h : children_h;
  // The root fills at least the viewport. viewport_h_ is above 0 only while Run is at work, so a
  // popup is not stretched this way.
  if (!e->parent() && viewport_h_ > 0 && s.height.is_auto())
    ch = std::max(ch, viewport_h_ - m[kTop] - m[kBottom] - ver);
  if (!s.max_height.is_auto() && (s.max_height.unit == Length::Px || cb_h >= 0))
    ch = std::min(ch, s.max_height.Resolve(cb_h, ch) - (s.border_box_sizing ? ver : 0));
  if (!s.min_height.is_auto() && (s.min_height.unit == Length::Px || cb_h >= 0))
    ch = std::max(ch, s.min_height.Resolve(cb_h, 0) - (s.border_box_sizing ? ver : 0));
  ch = std::max(0, ch);
  if (e->tag() == "button" && ch > children_h) {
    // A button shows its content in the middle of its height.
    for (Element* c : e->children()) Translate(c, 0, (ch - children_h) / 2);
    if (b.baseline != LayoutBox::kNoBaseline) b.baseline += (ch - children_h) / 2;
  }
  ControlKind kind = KindOf(e);
  if (replaced && (kind == ControlKind::Edit || kind == ControlKind::Button || e->tag() == "select")) {
    // A one-line control's text is in the middle of its content box; its baseline is that text's.
    const Font* f = FontCache::Instance().ForStyle(s);
    // With a content height of 30 and a font of height 16 and ascent 12, the baseline lies 19
    // below the top of the content box.
    b.baseline = cy + (ch - f->height()) / 2 + f->ascent();
  }

  b.content_height = children_h;
  b.border_box = RECT{x + m[kLeft], y + m[kTop], x + m[kLeft] + hor + cw, y + m[kTop] + ver + ch};
  for (int k = 0; k < 4; ++k) {
    b.margin[k] = m[k];
    b.border[k] = bd[k];
    b.padding[k] = p[k];
  }
  bool scrolls = s.overflow_y == Overflow::Auto || s.overflow_y == Overflow::Scroll;
  int max_scroll = std::max(0, children_h - ch);
  // The position survives from the previous layout and may be too far down now: with 500 of
  // content in a height of 200, a kept 400 is cut to 300.
  b.scroll_y = scrolls ? std::min(std::max(0, b.scroll_y), max_scroll) : 0;

  if (positioned) {
    // Needs the border box and border widths stored above, and the final height, since offsets
    // from the bottom count from there.
    RECT pb = b.PaddingBox();
    for (const AbsoluteItem& a : own) LayoutAbsolute(a.element, pb, a.static_x, a.static_y);
  }
  int dx, dy;
  RelativeOffset(s, base, cb_h, &dx, &dy);
  // Comes after the absolute children so that they move along. The returned height ignores the
  // shift, so what follows is placed as if the box had not moved.
  Translate(e, dx, dy);
  return m[kTop] + ver + ch + m[kBottom];
}

void Layout::LayoutAbsolute(Element* e, const RECT& pb, int static_x, int static_y) {
  const ComputedStyle& s = e->style;
  int cb_w = pb.right - pb.left, cb_h = pb.bottom - pb.top;
  // With both sides given and no width the box fills what lies between them: left 10 and right 20
  // in a width of 400 leave 370. Otherwise it shrinks to its content.
  bool stretch = s.width.is_auto() && !s.left.is_auto() && !s.right.is_auto();
  int avail = stretch ? cb_w - s.left.Resolve(cb_w, 0) - s.right.Resolve(cb_w, 0) : cb_w;
  std::vector<AbsoluteItem> none;
  // Laid out at (0, 0) first, because a position counted from the right or bottom needs the
  // finished size. The list stays empty: an absolute box collects its own absolute children.
  int h = LayoutBlock(e, 0, 0, avail, cb_h, !stretch, &none);
  const LayoutBox& b = e->box;
  int w = (b.border_box.right - b.border_box.left) + b.margin[kLeft] + b.margin[kRight];
  // Left wins over right and top over bottom; with neither given the box stays where the flow
  // would have put it.
  int x = !s.left.is_auto() ? pb.left + s.left.Resolve(cb_w, 0)
          : !s.right.is_auto() ? pb.right - s.right.Resolve(cb_w, 0) - w
                               : static_x;
  int y = !s.top.is_auto() ? pb.top + s.top.Resolve(cb_h, 0)
          : !s.bottom.is_auto() ? pb.bottom - s.bottom.Resolve(cb_h, 0) - h
                                : static_y;
  Translate(e, x - (b.border_box.left - b.margin[kLeft]), y - (b.border_box.top - b.margin[kTop]));
}

int Layout::Run(Element* root, int viewport_width, int viewport_height) {
  if (!root) return 0;
  // Must come before the layout, because fragments and text pieces are appended to and would pile
  // up from run to run.
  Reset(root);
  viewport_h_ = viewport_height;
  std::vector<AbsoluteItem> none;
  int h = LayoutBlock(root, 0, 0, viewport_width, viewport_height > 0 ? viewport_height : -1, false, &none);
  viewport_h_ = 0;
  return h;
}

void Layout::Popup(Element* menu, int x, int y, int viewport_width) {
  Reset(menu);
  Display saved = menu->style.display;
  // The display value is changed only for the layout and put back right after it, so a hidden menu
  // stays hidden in the style.
  if (saved == Display::None || saved == Display::Inline) menu->style.display = Display::Block;
  std::vector<AbsoluteItem> none;
  LayoutBlock(menu, 0, 0, viewport_width, -1, true, &none);
  menu->style.display = saved;
  const LayoutBox& b = menu->box;
  int w = b.border_box.right - b.border_box.left + b.margin[kLeft] + b.margin[kRight];
  // Pulls the menu back from the right edge: in a viewport of 800, a menu of 150 asked for at 700
  // goes to 650. One wider than the viewport starts at 0.
  if (x + w > viewport_width) x = std::max(0, viewport_width - w);
  Translate(menu, x - (b.border_box.left - b.margin[kLeft]), y - (b.border_box.top - b.margin[kTop]));
}

// The narrowest outer width the content allows without overflow from unbreakable words. It works
// from styles and text alone, so no layout has to run first, and the boxes are not moved.
int Layout::MinWidth(Element* root) {
  if (!root) return 0;
  int mn = 0, mx = 0;
  Intrinsic(root, &mn, &mx);
  return mn;
}

}  // namespace kzui
