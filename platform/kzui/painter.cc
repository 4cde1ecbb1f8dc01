/*
 * Walks the element tree and draws boxes, contents and children, noting hit rectangles on the way.
 * PaintElement paints the box, then its content, then its children; positioned children are put
 * off into a list that PaintLayer sorts and paints after the in-flow ones. Coordinates change in
 * two steps: a layout box minus the ancestors' scroll gives client coordinates, used for clip_ and
 * hits, and adding ox_, oy_ gives canvas coordinates. The clip on the canvas and clip_ are set and
 * undone together, so a change to one needs the same change to the other.
 */
#include "platform/kzui/painter.h"

#include <algorithm>

#include "platform/kzui/controls.h"
#include "platform/kzui/htmlayout.h"
#include "platform/kzui/layout.h"

namespace kzui {

namespace {

RECT Offset(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

// The first text node below e that layout placed on a line, or null.
const Element* FirstText(const Element* e) {
  for (const Element* c : e->children()) {
    if (c->is_text()) {
      if (!c->box.pieces.empty()) return c;
      continue;
    }
    // The text of an absolutely positioned child is out of the flow, so it says nothing about
    // where the first line of e lies.
    if (c->style.display == Display::None || c->style.position == Position::Absolute) continue;
    if (const Element* found = FirstText(c)) return found;
  }
  return nullptr;
}

// Tells whether scroll_y moves the children and a scroll bar may be drawn; overflow hidden clips
// but does neither.
bool Scrolls(const ComputedStyle& s) { return s.overflow_y == Overflow::Auto || s.overflow_y == Overflow::Scroll; }

// The radii of a box's corners in pixels: percentages of its width and height, all scaled down alike where
// two corners of a side would overlap, as CSS does.
CornerRadii RadiiOf(const ComputedStyle& s, const RECT& box) {
  // Corners 0 and 3 lie on the left side, 1 and 2 on the right. In a box of 100 by 40 with radii
  // of 30, the upper and lower sides fit (60 of 100) but the left and right do not (60 of 40), so
  // f becomes 40/60 and the radii shrink to 20.
  CornerRadii r;
  int w = box.right - box.left, h = box.bottom - box.top;
  for (int k = 0; k < 4; ++k) {
    r.rx[k] = s.radius_x[k].unit == Length::Percent ? w * s.radius_x[k].value / 100 : s.radius_x[k].value;
    r.ry[k] = s.radius_y[k].unit == Length::Percent ? h * s.radius_y[k].value / 100 : s.radius_y[k].value;
  }
  // The smallest factor of the four sides goes for all corners, which keeps their proportions to
  // each other.
  float f = 1.0f;
  auto fit = [&](float side, float a, float b) {
    if (a + b > side) f = std::min(f, side / (a + b));
  };
  fit(static_cast<float>(w), r.rx[0], r.rx[1]);
  fit(static_cast<float>(w), r.rx[3], r.rx[2]);
  fit(static_cast<float>(h), r.ry[0], r.ry[3]);
  fit(static_cast<float>(h), r.ry[1], r.ry[2]);
  for (int k = 0; k < 4; ++k) {
    r.rx[k] *= f;
    r.ry[k] *= f;
  }
  return r;
}

// The radii that round the box r into the ellipse it bounds (a radio button's circle and dot).
CornerRadii EllipseIn(const RECT& r) {
  CornerRadii c;
  for (int k = 0; k < 4; ++k) {
    c.rx[k] = (r.right - r.left) / 2.0f;
    c.ry[k] = (r.bottom - r.top) / 2.0f;
  }
  return c;
}

// A corner with one radius of zero is square, so both must be above zero. This test chooses
// between plain rectangles and the costlier rounded drawing with its saving of pixels.
bool HasRadius(const ComputedStyle& s) {
  for (int k = 0; k < 4; ++k)
    if (s.radius_x[k].value > 0 && s.radius_y[k].value > 0) return true;
  return false;
}

// Checkboxes and radio buttons of <input> draw their box as part of the glyph, unless the page asks for a
// plain box (appearance: none) or brings its own picture.
bool IsGlyphInput(const Element* e) {
  // PaintBox skips the elements for which this is true and PaintContent draws them through
  // PaintGlyph; both must ask the same question, or the box would be drawn twice or not at all.
  ControlKind k = KindOf(e);
  return e->tag() == "input" && (k == ControlKind::Checkbox || k == ControlKind::Radio) && !e->style.appearance_none &&
         e->style.background_image.empty();
}

// The colours of the engine's own checkbox and radio glyphs.
const uint32_t kAccent = 0xFF0075FF;
const uint32_t kFrame = 0xFF767676, kFrameHover = 0xFF4F4F4F, kFrameDisabled = 0xFFC6C6C6;
const uint32_t kFillDisabled = 0xFFF4F4F4;

// Takes four fifths of each colour channel and keeps the alpha: 0xFF0075FF becomes 0xFF005DCC.
uint32_t Darker(uint32_t argb) {
  uint32_t r = ((argb >> 16) & 0xFF) * 4 / 5, g = ((argb >> 8) & 0xFF) * 4 / 5, b = (argb & 0xFF) * 4 / 5;
  return (argb & 0xFF000000) | (r << 16) | (g << 8) | b;
}

}  // namespace

void Painter::PaintGlyph(Element* e, const RECT& glyph, bool own_box, float opacity) {
  const ComputedStyle& s = e->style;
  bool radio = KindOf(e) == ControlKind::Radio;
  bool checked = (e->state() & STATE_CHECKED) != 0, disabled = e->IsDisabled();
  bool hot = !disabled && (e->state() & (STATE_HOVER | STATE_ACTIVE));
  int w = glyph.right - glyph.left, h = glyph.bottom - glyph.top;
  // With two pixels or less nothing would be left inside the one-pixel frame.
  if (w <= 2 || h <= 2) return;
  // An accent colour with zero alpha counts as not set.
  uint32_t accent = (s.accent_color >> 24) ? s.accent_color : kAccent;
  if (hot) accent = Darker(accent);
  uint32_t frame = disabled ? kFrameDisabled : hot ? kFrameHover : kFrame;
  // The order of these choices matters: the element's own border and background colours replace
  // the defaults, and the checked state below then overrides the frame, and for a checkbox the
  // fill as well. A radio button keeps its fill, since the dot has to stand out from it.
  if (own_box && s.border_style[kTop]) frame = s.border_color[kTop];
  uint32_t fill = disabled ? kFillDisabled : 0xFFFFFFFF;
  if (own_box && (s.background_color >> 24)) fill = s.background_color;
  if (checked) {
    frame = disabled ? kFrameDisabled : accent;
    if (!radio) fill = frame;
  }
  CornerRadii radii = radio ? EllipseIn(glyph) : CornerRadii::All(std::max(2.0f, std::min(w, h) / 6.0f));
  if (!radio && own_box && HasRadius(s)) radii = RadiiOf(s, glyph);
  // The fill under the whole shape, then the one-pixel frame over its edge.
  const int one[4] = {1, 1, 1, 1};
  RECT inner{glyph.left + 1, glyph.top + 1, glyph.right - 1, glyph.bottom - 1};
  CornerRadii inner_radii = radii.Inset(one);
  const uint32_t frames[4] = {frame, frame, frame, frame};
  canvas_->FillRounded(glyph, radii, fill, opacity);
  canvas_->FillRounded(glyph, radii, &inner, &inner_radii, frames, opacity);
  if (!checked) return;
  if (radio) {
    // About a quarter of the size on each side, at least 3 pixels: a glyph of 13 gets an inset of
    // 3 and a dot 7 wide, one of 20 an inset of 5 and a dot 10 wide.
    int inset = std::max(3, (std::min(w, h) + 2) / 4);
    RECT dot{glyph.left + inset, glyph.top + inset, glyph.right - inset, glyph.bottom - inset};
    canvas_->FillRounded(dot, EllipseIn(dot), disabled ? kFrameDisabled : accent, opacity);
    return;
  }
  float x = static_cast<float>(glyph.left), y = static_cast<float>(glyph.top);
  // The mark is drawn in the largest centred square, so a glyph that is not square does not
  // distort it.
  float size = static_cast<float>(std::min(w, h));
  x += (w - size) / 2;
  y += (h - size) / 2;
  const float mark[6] = {x + size * 0.24f, y + size * 0.52f, x + size * 0.42f, y + size * 0.70f,
                         x + size * 0.77f, y + size * 0.31f};
  // When the glyph merely sits beside another element's text, that element's colour belongs to the
  // text, and the mark stays white.
  uint32_t ink = own_box && s.color_set ? s.color : 0xFFFFFFFF;
  canvas_->StrokeLine(mark, 3, std::max(1.8f, size * 0.15f), ink, opacity);
}

// The box comes in client coordinates. A fragment that is not the first or last of its element has
// no left or right border, and its padding box then reaches to that edge.
void Painter::PaintBox(Element* e, const RECT& box, float opacity, bool left_edge, bool right_edge) {
  if (!canvas_) return;
  const ComputedStyle& s = e->style;
  if (IsGlyphInput(e)) return;
  RECT b = Offset(box, ox_, oy_);
  RECT pb{b.left + (left_edge ? s.Border(kLeft) : 0), b.top + s.Border(kTop), b.right - (right_edge ? s.Border(kRight) : 0),
          b.bottom - s.Border(kBottom)};
  bool background = e != propagated_;  // the body's background may be the whole canvas's
  if (HasRadius(s)) {
    PaintRoundedBox(s, b, pb, opacity, left_edge, right_edge, background);
    return;
  }
  // The colour fills the whole border box, so it also shows through translucent borders, while the
  // image is placed and tiled by the padding box.
  if (background && (s.background_color >> 24)) canvas_->FillRect(b, s.background_color, opacity);
  if (background) PaintBackgroundImage(s, pb, opacity);
  // The top and bottom borders take the full width and the side borders run between them, so that
  // translucent corners are not blended twice.
  if (s.Border(kTop)) canvas_->FillRect(RECT{b.left, b.top, b.right, b.top + s.Border(kTop)}, s.border_color[kTop], opacity);
  if (s.Border(kBottom))
    canvas_->FillRect(RECT{b.left, b.bottom - s.Border(kBottom), b.right, b.bottom}, s.border_color[kBottom], opacity);
  if (left_edge && s.Border(kLeft))
    canvas_->FillRect(RECT{b.left, b.top + s.Border(kTop), b.left + s.Border(kLeft), b.bottom - s.Border(kBottom)},
                      s.border_color[kLeft], opacity);
  if (right_edge && s.Border(kRight))
    canvas_->FillRect(RECT{b.right - s.Border(kRight), b.top + s.Border(kTop), b.right, b.bottom - s.Border(kBottom)},
                      s.border_color[kRight], opacity);
}

void Painter::PaintBackgroundImage(const ComputedStyle& s, const RECT& pb, float opacity) {
  if (s.background_image.empty()) return;
  const Image* img = env_.image ? env_.image(s.background_image) : nullptr;
  if (!img) return;
  // The offset is resolved against the room left beside the image, as CSS defines percentages
  // here: an image 20 wide at 50% in a box 100 wide starts 40 pixels in. The room is negative when
  // the image is larger than the box.
  int x = pb.left + s.background_x.Resolve(pb.right - pb.left - img->width, 0);
  int y = pb.top + s.background_y.Resolve(pb.bottom - pb.top - img->height, 0);
  canvas_->TileImage(*img, pb, x, y, s.background_repeat, opacity);
}

void Painter::PaintRoundedBox(const ComputedStyle& s, const RECT& b, const RECT& pb, float opacity, bool left_edge,
                              bool right_edge, bool background) {
  CornerRadii radii = RadiiOf(s, b);
  // A box broken across lines rounds only its outer ends.
  if (!left_edge) radii.rx[0] = radii.ry[0] = radii.rx[3] = radii.ry[3] = 0;
  if (!right_edge) radii.rx[1] = radii.ry[1] = radii.rx[2] = radii.ry[2] = 0;
  // Widths in the order top, right, bottom, left; the side without an edge comes out as zero
  // because pb reaches to b there.
  const int widths[4] = {pb.top - b.top, b.right - pb.right, b.bottom - pb.bottom, pb.left - b.left};
  CornerRadii inner = radii.Inset(widths);
  if (background && (s.background_color >> 24)) canvas_->FillRounded(b, radii, s.background_color, opacity);
  if (background && !s.background_image.empty()) {
    // Tiling knows only rectangles, so the pixels outside the inner curve are kept and put back
    // afterwards. This must follow the colour fill, which would otherwise be lost under the
    // border, and come before the border is drawn.
    Canvas::OutsideSave save;
    canvas_->SaveOutside(pb, inner, &save);
    PaintBackgroundImage(s, pb, opacity);
    canvas_->RestoreOutside(save);
  }
  if (widths[0] || widths[1] || widths[2] || widths[3]) {
    uint32_t colors[4];
    for (int k = 0; k < 4; ++k) colors[k] = widths[k] ? s.border_color[k] : 0;
    canvas_->FillRounded(b, radii, &pb, &inner, colors, opacity);
  }
}

void Painter::SaveOutsidePaddingCurve(const Element* e, const RECT& border_box, Canvas::OutsideSave* save) {
  const LayoutBox& box = e->box;
  RECT b = Offset(border_box, ox_, oy_);
  RECT pb{b.left + box.border[kLeft], b.top + box.border[kTop], b.right - box.border[kRight], b.bottom - box.border[kBottom]};
  // The radii depend on the size of the layout box alone, so its unscrolled position does no harm
  // here.
  canvas_->SaveOutside(pb, RadiiOf(e->style, box.border_box).Inset(box.border), save);
}

void Painter::PaintContent(Element* e, const RECT& border_box, int scroll, float opacity) {
  const ComputedStyle& s = e->style;
  const LayoutBox& box = e->box;
  // Worked out from the rectangle passed in, not from box.ContentBox(), because that one is
  // neither scrolled nor cut to the fragment being painted.
  RECT content{border_box.left + box.border[kLeft] + box.padding[kLeft], border_box.top + box.border[kTop] + box.padding[kTop],
               border_box.right - box.border[kRight] - box.padding[kRight],
               border_box.bottom - box.border[kBottom] - box.padding[kBottom]};
  ControlKind kind = KindOf(e);
  // Comes before the canvas test, so draw_control is also called in a pass without a canvas; it
  // gets client coordinates.
  if (kind == ControlKind::Edit || kind == ControlKind::TextArea) {
    if (env_.draw_control) env_.draw_control(e, content);
    return;
  }
  if (!canvas_) return;
  RECT c = Offset(content, ox_, oy_);
  if (e->tag() == "img") {
    RECT shown;
    // An image wholly outside the canvas clip is left out before image_of is asked for it.
    if (!IntersectRect(&shown, &c, &canvas_->clip())) return;
    const Image* img = env_.image_of ? env_.image_of(e) : nullptr;
    if (!img) return;
    if (!HasRadius(s)) {
      canvas_->DrawImage(*img, c, opacity);
      return;
    }
    // A rounded image shows inside the curve of its padding box.
    Canvas::OutsideSave outside;
    SaveOutsidePaddingCurve(e, border_box, &outside);
    canvas_->DrawImage(*img, c, opacity);
    canvas_->RestoreOutside(outside);
    return;
  }
  if (kind == ControlKind::Checkbox || kind == ControlKind::Radio) {
    if (IsGlyphInput(e)) {
      PaintGlyph(e, Offset(border_box, ox_, oy_), true, opacity);
      return;
    }
    // An input that reaches this line has had its box painted by PaintBox and gets no glyph.
    // Another element gets one if it has no background image and at least 13 pixels of left
    // padding.
    if (e->tag() == "input" || !s.background_image.empty() || box.padding[kLeft] < 13) return;
    // The glyph of a checkbox of another element goes into its left padding, in the middle of its first line
    // of text (of its box when it has none).
    RECT pb = Offset(border_box, ox_, oy_);
    int middle = pb.top + box.border[kTop] + (pb.bottom - pb.top - box.border[kTop] - box.border[kBottom]) / 2;
    if (const Element* text = FirstText(e)) {
      const Font* f = FontCache::Instance().ForStyle(text->style);
      // Half the x-height above the baseline is the middle of the small letters: baseline 20 and
      // x-height 7 give 16, so the glyph runs from 10 to 23. The font is that of the text found,
      // which may differ from e's own.
      middle = text->box.pieces[0].baseline - scroll + oy_ - static_cast<int>(f->x_height() / 2 + 0.5f);
    }
    int top = middle - 6, left = pb.left + box.border[kLeft] + 1;
    PaintGlyph(e, RECT{left, top, left + 13, top + 13}, false, opacity);
    return;
  }
  if (kind == ControlKind::Progress && e->control()) {
    const ControlState* st = e->control();
    // A maximum of zero or less counts as 100, which also keeps the division below from dividing
    // by zero.
    int max = st->progress_max > 0 ? st->progress_max : 100;
    int value = std::min(std::max(st->progress, 0), max);
    RECT bar = c;
    // The product is formed in 64 bits so that a large value cannot overflow it: 30 of 120 in a
    // bar 200 wide fills 50 pixels.
    bar.right = c.left + static_cast<int>(static_cast<int64_t>(c.right - c.left) * value / max);
    if (!HasRadius(s)) {
      canvas_->FillRect(bar, s.color, opacity);
      return;
    }
    // The fill stays inside the curve of the bar's own padding box, as a rounded track clips it.
    Canvas::OutsideSave outside;
    SaveOutsidePaddingCurve(e, border_box, &outside);
    canvas_->FillRect(bar, s.color, opacity);
    canvas_->RestoreOutside(outside);
    return;
  }
  if (kind == ControlKind::Button && e->tag() == "input") {
    const std::wstring* v = e->FindAttribute("value");
    if (!v || v->empty()) return;
    const Font* f = FontCache::Instance().ForStyle(s);
    int w = FontCache::Instance().MeasureWithFallback(s, v->c_str(), v->size());
    // A label wider than the button starts at the left edge and is cut off by the clip on the
    // right, instead of losing both ends.
    int x = c.left + std::max(0, (int(c.right - c.left) - w) / 2);
    int y = c.top + ((c.bottom - c.top) - f->height()) / 2 + f->ascent();
    canvas_->PushClip(c);
    canvas_->DrawString(s, x, y, v->c_str(), v->size(), s.color, opacity);
    canvas_->PopClip();
  }
}

// scroll is the sum of the ancestors' scroll offsets and opacity the product of their opacities.
// layer is the list that takes positioned descendants; a layer root, or a call without a list,
// gathers and paints its own.
void Painter::PaintElement(Element* e, int scroll, float opacity, std::vector<Deferred>* layer, bool is_layer_root) {
  if (e->is_text()) {
    Element* parent = e->parent();
    for (const TextPiece& p : e->box.pieces) {
      if (hits_ && parent) hits_->push_back(HitItem{parent, RECT{p.x, p.top - scroll, p.x + p.width, p.bottom - scroll}, clip_});
      if (canvas_ && e->style.visible)
        canvas_->DrawString(e->style, p.x + ox_, p.baseline - scroll + oy_, p.text.c_str(), p.text.size(), e->style.color,
                          opacity);
    }
    return;
  }
  const LayoutBox& box = e->box;
  // Leaves out the whole subtree, with no hit items for it.
  if (!box.laid_out) return;
  const ComputedStyle& s = e->style;
  float op = opacity * s.opacity;
  // An open popup is painted as one block even if its style says inline.
  bool inline_box = s.display == Display::Inline && !IsReplaced(e) && !box.fragments.empty() &&
                    !(e->own_state() & STATE_POPUP);
  if (inline_box) {
    for (size_t k = 0; k < box.fragments.size(); ++k) {
      RECT f = Offset(box.fragments[k], 0, -scroll);
      if (s.visible) PaintBox(e, f, op, k == 0, k + 1 == box.fragments.size());
      if (hits_ && s.visible) hits_->push_back(HitItem{e, f, clip_});
      // Content goes with the first fragment, so a glyph or picture is not repeated on each line.
      if (k == 0 && s.visible) PaintContent(e, f, scroll, op);
    }
  } else {
    RECT bb = Offset(box.border_box, 0, -scroll);
    // An invisible element is neither drawn nor hit, but its children are still visited below, as
    // they may be visible again.
    if (s.visible) {
      PaintBox(e, bb, op, true, true);
      if (hits_) hits_->push_back(HitItem{e, bb, clip_});
      PaintContent(e, bb, scroll, op);
    }
  }
  if (IsReplaced(e)) return;

  bool clips = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
  RECT saved_clip = clip_;
  RECT pb = Offset(box.PaddingBox(), 0, -scroll);
  // Content clipped by a box with rounded corners is clipped by their curve too.
  bool rounded = clips && canvas_ && HasRadius(s);
  Canvas::OutsideSave outside;
  if (clips) {
    // When the two do not meet, IntersectRect leaves clip_ empty, and the hit items of the
    // children carry that empty clip.
    IntersectRect(&clip_, &clip_, &pb);
    if (canvas_) canvas_->PushClip(Offset(pb, ox_, oy_));
    // Taken after the element's own background and border were painted, so that what comes back at
    // the end includes them.
    if (rounded) canvas_->SaveOutside(Offset(pb, ox_, oy_), RadiiOf(s, box.border_box).Inset(box.border), &outside);
  }
  // The element's own offset moves its children but not its own box: 10 from outside and a
  // scroll_y of 50 give the children 60.
  int child_scroll = scroll + (Scrolls(s) ? box.scroll_y : 0);
  std::vector<Deferred> own;
  // Positioned elements below static ones join the list of the nearest layer root, so z-index
  // counts only within that root: a child with 999 inside a positioned element with 1 stays below
  // that element's sibling with 2.
  std::vector<Deferred>* target = is_layer_root || !layer ? &own : layer;
  for (Element* c : e->children()) {
    // The open popup is painted last by Paint, above everything else.
    if (!c->is_text() && (c->own_state() & STATE_POPUP)) continue;
    if (!c->is_text() && c->box.laid_out && c->style.position != Position::Static) {
      // The clip is stored along with the element because clip_ may have been restored by the time
      // the layer is painted.
      target->push_back(Deferred{c, child_scroll, op, clip_});
    } else {
      PaintElement(c, child_scroll, op, target, false);
    }
  }
  if (clips) {
    int ph = pb.bottom - pb.top;
    if (canvas_ && Scrolls(s) && box.content_height > ph && ph > 0) {
      RECT track = Offset(RECT{pb.right - 8, pb.top, pb.right, pb.bottom}, ox_, oy_);
      canvas_->FillRect(track, 0x30000000, op);
      // The thumb is to the track as the visible height is to the content, at least 16 pixels.
      // With 200 visible of 800 it is 50 tall; scrolled by 300 of 600 it starts 75 down the track.
      int thumb = std::max(16, ph * ph / box.content_height);
      int range = box.content_height - ph;
      int top = track.top + (range > 0 ? (ph - thumb) * box.scroll_y / range : 0);
      canvas_->FillRect(RECT{track.left + 1, top, track.right - 1, top + thumb}, 0x90000000, op);
    }
  }
  // Still inside the clip and before RestoreOutside, so that the element's curve also cuts the
  // positioned content of its own layer. The steps after it undo the set-up in reverse order.
  if (target == &own) PaintLayer(own);
  if (rounded) canvas_->RestoreOutside(outside);
  if (clips) {
    if (canvas_) canvas_->PopClip();
    clip_ = saved_clip;
  }
}

void Painter::PaintLayer(std::vector<Deferred>& layer) {
  // The sort must be stable: elements with equal z-index keep document order, the later one on
  // top.
  std::stable_sort(layer.begin(), layer.end(),
                   [](const Deferred& a, const Deferred& b) { return a.element->style.z_index < b.element->style.z_index; });
  for (const Deferred& d : layer) {
    RECT saved = clip_;
    // Replaces the clip instead of narrowing it, since d.clip already holds the clips of the
    // ancestors passed on the way.
    clip_ = d.clip;
    if (canvas_) canvas_->PushClip(Offset(d.clip, ox_, oy_));
    // Painting it as a layer root makes the element gather its own positioned descendants, so they
    // stay together with it in the order.
    PaintElement(d.element, d.scroll, d.opacity, nullptr, true);
    if (canvas_) canvas_->PopClip();
    clip_ = saved;
  }
}

// Hit items are added in painting order, so of two that overlap the later one lies on top. Either
// root or popup may be null.
void Painter::Paint(Element* root, Element* popup, std::vector<HitItem>* hits) {
  hits_ = hits;
  if (hits_) hits_->clear();
  // Reset on each call, as PaintBox leaves out the background of whichever element this points to.
  propagated_ = nullptr;
  if (root && canvas_ && !(root->style.background_color >> 24) && root->style.background_image.empty()) {
    // A root without a background takes the body's for the whole canvas, as browsers show it.
    for (Element* body : root->children()) {
      if (body->is_text() || body->tag() != "body" || !body->box.laid_out) continue;
      const ComputedStyle& s = body->style;
      // The first body laid out decides; if it has no background either, nothing is painted for
      // the canvas.
      if (!(s.background_color >> 24) && s.background_image.empty()) break;
      RECT area = Offset(root->box.border_box, ox_, oy_);
      if (s.background_color >> 24) canvas_->FillRect(area, s.background_color, 1.0f);
      PaintBackgroundImage(s, area, 1.0f);
      propagated_ = body;
      break;
    }
  }
  if (root) PaintElement(root, 0, 1.0f, nullptr, true);
  // Starts with a scroll of 0: the popup's box is used as laid out, without the scroll offsets of
  // the elements it sits in.
  if (popup && popup->box.laid_out) PaintElement(popup, 0, 1.0f, nullptr, true);
}

}  // namespace kzui
