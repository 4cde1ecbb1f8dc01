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

bool Scrolls(const ComputedStyle& s) { return s.overflow_y == Overflow::Auto || s.overflow_y == Overflow::Scroll; }

}  // namespace

void Painter::PaintBox(Element* e, const RECT& box, float opacity, bool left_edge, bool right_edge) {
  if (!canvas_) return;
  const ComputedStyle& s = e->style;
  RECT b = Offset(box, ox_, oy_);
  RECT pb{b.left + (left_edge ? s.Border(kLeft) : 0), b.top + s.Border(kTop), b.right - (right_edge ? s.Border(kRight) : 0),
          b.bottom - s.Border(kBottom)};
  if (s.background_color >> 24) canvas_->FillRect(b, s.background_color, opacity);
  if (!s.background_image.empty()) {
    const Image* img = env_.image ? env_.image(s.background_image) : nullptr;
    if (img) {
      int x = pb.left + s.background_x.Resolve(pb.right - pb.left - img->width, 0);
      int y = pb.top + s.background_y.Resolve(pb.bottom - pb.top - img->height, 0);
      canvas_->TileImage(*img, pb, x, y, s.background_repeat, opacity);
    }
  }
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

void Painter::PaintContent(Element* e, const RECT& border_box, float opacity) {
  const ComputedStyle& s = e->style;
  const LayoutBox& box = e->box;
  RECT content{border_box.left + box.border[kLeft] + box.padding[kLeft], border_box.top + box.border[kTop] + box.padding[kTop],
               border_box.right - box.border[kRight] - box.padding[kRight],
               border_box.bottom - box.border[kBottom] - box.padding[kBottom]};
  ControlKind kind = KindOf(e);
  if (kind == ControlKind::Edit || kind == ControlKind::TextArea) {
    if (env_.draw_control) env_.draw_control(e, content);
    return;
  }
  if (!canvas_) return;
  RECT c = Offset(content, ox_, oy_);
  if (e->tag() == "img") {
    RECT shown;
    if (!IntersectRect(&shown, &c, &canvas_->clip())) return;
    const Image* img = env_.image_of ? env_.image_of(e) : nullptr;
    if (img) canvas_->DrawImage(*img, c, opacity);
    return;
  }
  bool disabled = e->IsDisabled();
  if (kind == ControlKind::Checkbox || kind == ControlKind::Radio) {
    RECT glyph;
    if (e->tag() == "input") {
      glyph = c;
    } else {
      if (!s.background_image.empty() || box.padding[kLeft] < 13) return;
      RECT pb = Offset(border_box, ox_, oy_);
      int top = pb.top + box.border[kTop] + ((pb.bottom - pb.top - box.border[kTop] - box.border[kBottom]) - 13) / 2;
      int left = pb.left + box.border[kLeft] + 1;
      glyph = RECT{left, top, left + 13, top + 13};
    }
    uint32_t frame = disabled ? 0xFFB0B0B0 : 0xFF707070;
    canvas_->FillRect(glyph, frame, opacity);
    RECT inner{glyph.left + 1, glyph.top + 1, glyph.right - 1, glyph.bottom - 1};
    canvas_->FillRect(inner, disabled ? 0xFFF0F0F0 : 0xFFFFFFFF, opacity);
    if (e->state() & STATE_CHECKED) {
      RECT mark{glyph.left + 3, glyph.top + 3, glyph.right - 3, glyph.bottom - 3};
      canvas_->FillRect(mark, disabled ? 0xFFA0A0A0 : 0xFF202020, opacity);
    }
    return;
  }
  if (kind == ControlKind::Progress && e->control()) {
    const ControlState* st = e->control();
    int max = st->progress_max > 0 ? st->progress_max : 100;
    int value = std::min(std::max(st->progress, 0), max);
    RECT bar = c;
    bar.right = c.left + static_cast<int>(static_cast<int64_t>(c.right - c.left) * value / max);
    canvas_->FillRect(bar, s.color, opacity);
    return;
  }
  if (kind == ControlKind::Button && e->tag() == "input") {
    const std::wstring* v = e->FindAttribute("value");
    if (!v || v->empty()) return;
    const Font* f = FontCache::Instance().ForStyle(s);
    int w = FontCache::Instance().MeasureWithFallback(s, v->c_str(), v->size());
    int x = c.left + std::max(0, (int(c.right - c.left) - w) / 2);
    int y = c.top + ((c.bottom - c.top) - f->height()) / 2 + f->ascent();
    canvas_->PushClip(c);
    canvas_->DrawString(s, x, y, v->c_str(), v->size(), s.color, opacity);
    canvas_->PopClip();
  }
}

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
  if (!box.laid_out) return;
  const ComputedStyle& s = e->style;
  float op = opacity * s.opacity;
  bool inline_box = s.display == Display::Inline && !IsReplaced(e) && !box.fragments.empty() &&
                    !(e->own_state() & STATE_POPUP);
  if (inline_box) {
    for (size_t k = 0; k < box.fragments.size(); ++k) {
      RECT f = Offset(box.fragments[k], 0, -scroll);
      if (s.visible) PaintBox(e, f, op, k == 0, k + 1 == box.fragments.size());
      if (hits_ && s.visible) hits_->push_back(HitItem{e, f, clip_});
      if (k == 0 && s.visible) PaintContent(e, f, op);
    }
  } else {
    RECT bb = Offset(box.border_box, 0, -scroll);
    if (s.visible) {
      PaintBox(e, bb, op, true, true);
      if (hits_) hits_->push_back(HitItem{e, bb, clip_});
      PaintContent(e, bb, op);
    }
  }
  if (IsReplaced(e)) return;

  bool clips = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
  RECT saved_clip = clip_;
  RECT pb = Offset(box.PaddingBox(), 0, -scroll);
  if (clips) {
    IntersectRect(&clip_, &clip_, &pb);
    if (canvas_) canvas_->PushClip(Offset(pb, ox_, oy_));
  }
  int child_scroll = scroll + (Scrolls(s) ? box.scroll_y : 0);
  std::vector<Deferred> own;
  std::vector<Deferred>* target = is_layer_root || !layer ? &own : layer;
  for (Element* c : e->children()) {
    if (!c->is_text() && (c->own_state() & STATE_POPUP)) continue;
    if (!c->is_text() && c->box.laid_out && c->style.position != Position::Static) {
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
      int thumb = std::max(16, ph * ph / box.content_height);
      int range = box.content_height - ph;
      int top = track.top + (range > 0 ? (ph - thumb) * box.scroll_y / range : 0);
      canvas_->FillRect(RECT{track.left + 1, top, track.right - 1, top + thumb}, 0x90000000, op);
    }
    if (canvas_) canvas_->PopClip();
    clip_ = saved_clip;
  }
  if (target == &own) PaintLayer(own);
}

void Painter::PaintLayer(std::vector<Deferred>& layer) {
  std::stable_sort(layer.begin(), layer.end(),
                   [](const Deferred& a, const Deferred& b) { return a.element->style.z_index < b.element->style.z_index; });
  for (const Deferred& d : layer) {
    RECT saved = clip_;
    clip_ = d.clip;
    if (canvas_) canvas_->PushClip(Offset(d.clip, ox_, oy_));
    PaintElement(d.element, d.scroll, d.opacity, nullptr, true);
    if (canvas_) canvas_->PopClip();
    clip_ = saved;
  }
}

void Painter::Paint(Element* root, Element* popup, std::vector<HitItem>* hits) {
  hits_ = hits;
  if (hits_) hits_->clear();
  if (root) PaintElement(root, 0, 1.0f, nullptr, true);
  if (popup && popup->box.laid_out) PaintElement(popup, 0, 1.0f, nullptr, true);
}

}  // namespace kzui
