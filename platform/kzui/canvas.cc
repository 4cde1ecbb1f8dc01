/*
 * Paints filled boxes, lines, images and text in software into premultiplied 32-bit pixels, with
 * GDI making the bitmaps and rasterizing the glyphs. Resize has to succeed first; a picture then
 * starts with Clear, goes through the drawing calls and ends with TakeChangedArea, which tells
 * what differs from the picture shown before. Two surfaces make that comparison possible: Clear
 * moves to the other one once the current one has been shown, and bits_ points at the one being
 * drawn. The drawing calls cut their area to clip_, which starts as the whole surface and can only
 * shrink through PushClip, so their direct writes stay inside the bitmap. Text goes through a
 * separate scratch bitmap, from which glyph coverage is read and then blended in the wanted
 * colour.
 */
#include "platform/kzui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/kzui/glyph_runs.h"

namespace kzui {

namespace {

// Returns null if the section can't be created; otherwise the caller owns the bitmap, and *bits
// stays valid only as long as the bitmap lives.
HBITMAP MakeDib(int w, int h, uint32_t** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows run top-down, so row y starts at bits + y * w; at 32 bits a
  // pixel the rows have no padding.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint32_t*>(p);
  return b;
}

// Takes a straight-alpha colour and an opacity of 0 to 1. The channels are scaled by the already
// rounded alpha and truncated, so none exceeds it, which Over relies on. For example 0x80FF0000 at
// 0.5 gives alpha 64 and red 255 * 64 / 255 = 64, that is 0x40400000.
uint32_t Premultiply(uint32_t argb, float opacity) {
  uint32_t a = static_cast<uint32_t>(((argb >> 24) & 0xFF) * opacity + 0.5f);
  uint32_t r = ((argb >> 16) & 0xFF) * a / 255, g = ((argb >> 8) & 0xFF) * a / 255, b = (argb & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Coverage (0..1) of the pixel centred at (x, y) by a corner's ellipse of centre (cx, cy), for a pixel of
// the corner's own quadrant: the distance to the curve, estimated from the ellipse's gradient, gives a
// one-pixel ramp across it.
float CornerCoverage(float x, float y, float cx, float cy, float rx, float ry) {
  float dx = (x - cx) / rx, dy = (y - cy) / ry;
  float k0 = std::sqrt(dx * dx + dy * dy);
  // At the exact centre the gradient is zero too, and the division below would be 0 / 0.
  if (k0 <= 0.0f) return 1.0f;
  float k1 = std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry));
  // Signed distance to the curve, negative inside. For a circle it is exactly the distance from
  // the centre less the radius: radius 8 and a pixel 7.75 away give d = -0.25 and a coverage of
  // 0.75.
  float d = k0 * (k0 - 1.0f) / k1;
  return std::min(1.0f, std::max(0.0f, 0.5f - d));
}

// A rectangle with elliptical corners, as the fill routines test it pixel by pixel.
struct RoundedShape {
  // Corners are indexed clockwise from the top left: 0 top-left, 1 top-right, 2 bottom-right, 3
  // bottom-left.
  RECT r;
  CornerRadii c;

  // A corner with either radius under half a pixel becomes square, with both radii zero. Coverage
  // then never takes its branch, so CornerCoverage is not asked to divide by a zero radius.
  RoundedShape(const RECT& rect, const CornerRadii& radii) : r(rect), c(radii) {
    for (int k = 0; k < 4; ++k)
      if (c.rx[k] < 0.5f || c.ry[k] < 0.5f) c.rx[k] = c.ry[k] = 0;
  }
  bool Inside(int x, int y) const { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
  // Tests the pixel's centre. Only the corners get a ramp; along the straight sides a pixel is
  // either in or out, as the rectangle has whole coordinates.
  float Coverage(int px, int py) const {
    if (!Inside(px, py)) return 0.0f;
    float x = px + 0.5f, y = py + 0.5f;
    float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    if (x < l + c.rx[0] && y < t + c.ry[0]) return CornerCoverage(x, y, l + c.rx[0], t + c.ry[0], c.rx[0], c.ry[0]);
    if (x > rt - c.rx[1] && y < t + c.ry[1]) return CornerCoverage(x, y, rt - c.rx[1], t + c.ry[1], c.rx[1], c.ry[1]);
    if (x > rt - c.rx[2] && y > b - c.ry[2]) return CornerCoverage(x, y, rt - c.rx[2], b - c.ry[2], c.rx[2], c.ry[2]);
    if (x < l + c.rx[3] && y > b - c.ry[3]) return CornerCoverage(x, y, l + c.rx[3], b - c.ry[3], c.rx[3], c.ry[3]);
    return 1.0f;
  }
  // The columns [*a, *b) of row y that the shape covers wholly (empty outside its rows).
  void SolidSpan(int y, int* a, int* b) const {
    *a = *b = r.left;
    if (y < r.top || y >= r.bottom) return;
    // A row that touches a corner gives up that corner's full width, even where the curve leaves
    // more of it solid. The span is thus cautious but cheap: with left = 10 and a radius of 4.5 it
    // starts at 15, and the pixels before it are left to Coverage.
    float yc = y + 0.5f, lw = 0, rw = 0;
    if (yc < r.top + c.ry[0]) lw = c.rx[0];
    if (yc > r.bottom - c.ry[3]) lw = std::max(lw, c.rx[3]);
    if (yc < r.top + c.ry[1]) rw = c.rx[1];
    if (yc > r.bottom - c.ry[2]) rw = std::max(rw, c.rx[2]);
    *a = r.left + static_cast<int>(std::ceil(lw));
    *b = std::max<int>(*a, r.right - static_cast<int>(std::ceil(rw)));
  }
};

// A premultiplied pixel over another: each channel of dst scaled by what src leaves through (rounded as Blend
// rounds it), two channels per multiplication.
inline uint32_t Over(uint32_t dst, uint32_t src) {
  // src must be premultiplied: its channels are then at most its alpha and the scaled dst channels
  // at most inv, so the final sum can't carry from one channel into the next.
  uint32_t inv = 255 - (src >> 24);
  uint32_t rb = (dst & 0x00FF00FFu) * inv + 0x00800080u;
  // Adding 128 and then the value's own high byte before the shift divides by 255 with rounding,
  // without a division. For a channel of 255 and inv = 127: 32513 + 127 = 32640, and 32640 >> 8 =
  // 127.
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((dst >> 8) & 0x00FF00FFu) * inv + 0x00800080u;
  // Alpha and green are already in their final places after the multiplication, so they are masked
  // there instead of shifted down and back.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return src + rb + ag;
}

}  // namespace

// Uses the same half-pixel limit as RoundedShape, so radii that count as zero here are also drawn
// as square corners.
bool CornerRadii::IsZero() const {
  for (int k = 0; k < 4; ++k)
    if (rx[k] >= 0.5f && ry[k] >= 0.5f) return false;
  return true;
}

CornerRadii CornerRadii::All(float r) {
  CornerRadii c;
  for (int k = 0; k < 4; ++k) c.rx[k] = c.ry[k] = r;
  return c;
}

// Radii of the inner edge of a border whose side widths are w, indexed by the side constants. A
// radius of 10 inside a border of 4 leaves 6; a border of 12 leaves 0, a square inner corner.
CornerRadii CornerRadii::Inset(const int w[4]) const {
  // Corners: top-left meets the top and left sides, top-right the top and right, and so on.
  static const int kHorizontalSide[4] = {kLeft, kRight, kRight, kLeft};
  static const int kVerticalSide[4] = {kTop, kTop, kBottom, kBottom};
  CornerRadii c;
  for (int k = 0; k < 4; ++k) {
    c.rx[k] = std::max(0.0f, rx[k] - w[kHorizontalSide[k]]);
    c.ry[k] = std::max(0.0f, ry[k] - w[kVerticalSide[k]]);
  }
  return c;
}

Canvas::~Canvas() {
  for (Surface& f : surfaces_) {
    if (f.dc) {
      // GDI can't delete a bitmap that is still selected into a device context, so the original
      // one goes back first.
      SelectObject(f.dc, f.old);
      DeleteDC(f.dc);
    }
    if (f.bitmap) DeleteObject(f.bitmap);
  }
  if (scratch_dc_) {
    SelectObject(scratch_dc_, old_scratch_);
    DeleteDC(scratch_dc_);
  }
  if (scratch_bitmap_) DeleteObject(scratch_bitmap_);
}

// Makes the canvas at least 1 by 1. The same size again keeps the pictures and the clip; a new
// size drops both.
bool Canvas::Resize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == width_ && h == height_ && bits_) return true;
  uint32_t* bits[2] = {nullptr, nullptr};
  uint32_t* scratch = nullptr;
  HBITMAP bitmaps[2] = {MakeDib(w, h, &bits[0]), MakeDib(w, h, &bits[1])};
  HBITMAP scratch_bitmap = MakeDib(w, h, &scratch);
  // All three bitmaps are made before any member changes, so on failure the canvas keeps its old
  // size and contents and can still be drawn on.
  if (!bitmaps[0] || !bitmaps[1] || !scratch_bitmap) {
    for (HBITMAP b : bitmaps)
      if (b) DeleteObject(b);
    if (scratch_bitmap) DeleteObject(scratch_bitmap);
    return false;
  }
  if (!scratch_dc_) {
    scratch_dc_ = CreateCompatibleDC(nullptr);
    old_scratch_ = SelectObject(scratch_dc_, scratch_bitmap);
    // White text on cleared pixels makes the colour channels of the scratch bitmap read directly
    // as coverage. The baseline alignment lets DrawString and MaskOf pass the baseline's position
    // as y.
    SetBkMode(scratch_dc_, TRANSPARENT);
    SetTextColor(scratch_dc_, RGB(255, 255, 255));
    SetTextAlign(scratch_dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  } else {
    // The new bitmap has to be selected before the old one is deleted, since a selected bitmap
    // can't be.
    SelectObject(scratch_dc_, scratch_bitmap);
    DeleteObject(scratch_bitmap_);
  }
  for (int k = 0; k < 2; ++k) {
    Surface& f = surfaces_[k];
    if (!f.dc) {
      f.dc = CreateCompatibleDC(nullptr);
      f.old = SelectObject(f.dc, bitmaps[k]);
    } else {
      SelectObject(f.dc, bitmaps[k]);
      DeleteObject(f.bitmap);
    }
    f.bitmap = bitmaps[k];
    f.bits = bits[k];
    f.zeroed = true;  // a new DIB section's memory comes zeroed
  }
  // The pages of the second picture are brought in now, while the page's images are most likely still being
  // decoded, rather than by the first change of the page (zeros keep it as it came).
  std::fill(surfaces_[1].bits, surfaces_[1].bits + static_cast<size_t>(w) * h, 0u);
  scratch_bitmap_ = scratch_bitmap;
  scratch_ = scratch;
  current_ = 0;
  // No picture of this size has been shown yet, so the next TakeChangedArea reports the whole
  // canvas.
  shown_ = -1;
  bits_ = surfaces_[0].bits;
  width_ = w;
  height_ = h;
  clip_ = RECT{0, 0, w, h};
  clips_.clear();
  return true;
}

// Starts a picture and drops any clips left on the stack. The colour must already be
// premultiplied, unlike the argb of the fill calls. Calling it again before TakeChangedArea
// restarts the same surface.
void Canvas::Clear(uint32_t premultiplied) {
  GdiFlush();
  if (shown_ == current_) current_ ^= 1;  // the picture shown stays as it is, for TakeChangedArea
  Surface& f = surfaces_[current_];
  bits_ = f.bits;
  // The first picture of a transparent window needs no filling.
  if (!(f.zeroed && premultiplied == 0)) std::fill(bits_, bits_ + static_cast<size_t>(width_) * height_, premultiplied);
  // Whatever is drawn from here on leaves the surface non-zero, so its next Clear has to fill it.
  f.zeroed = false;
  clip_ = RECT{0, 0, width_, height_};
  clips_.clear();
}

// The new clip is the part of r within the current one, so nested clips only narrow. A rectangle
// that misses it leaves an empty clip, under which nothing is drawn until the matching PopClip.
void Canvas::PushClip(const RECT& r) {
  clips_.push_back(clip_);
  RECT c;
  if (!IntersectRect(&c, &clip_, &r)) c = RECT{0, 0, 0, 0};
  clip_ = c;
}

void Canvas::PopClip() {
  if (clips_.empty()) return;
  clip_ = clips_.back();
  clips_.pop_back();
}

// Returns false when nothing of r shows. Callers must then stop; otherwise *out is non-empty and
// lies within the surface.
bool Canvas::Clip(const RECT& r, RECT* out) const { return IntersectRect(out, &clip_, &r) != FALSE; }

void Canvas::Blend(uint32_t* dst, uint32_t src, uint32_t alpha) {
  // src is premultiplied; alpha scales it (0..255).
  uint32_t sa = ((src >> 24) * alpha + 127) / 255;
  // Nothing is left of the source after scaling, so the pixel stays exactly as it was.
  if (sa == 0) return;
  uint32_t inv = 255 - sa;
  uint32_t d = *dst;
  uint32_t a = sa + ((d >> 24) * inv + 127) / 255;
  uint32_t r = (((src >> 16) & 0xFF) * alpha + 127) / 255 + (((d >> 16) & 0xFF) * inv + 127) / 255;
  uint32_t g = (((src >> 8) & 0xFF) * alpha + 127) / 255 + (((d >> 8) & 0xFF) * inv + 127) / 255;
  uint32_t b = ((src & 0xFF) * alpha + 127) / 255 + ((d & 0xFF) * inv + 127) / 255;
  *dst = (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

void Canvas::FillRect(const RECT& r, uint32_t argb, float opacity) {
  RECT c;
  if (!Clip(r, &c)) return;
  uint32_t src = Premultiply(argb, opacity);
  if ((src >> 24) == 0) return;
  // GDI may batch its calls, so pending ones have to finish before the bitmap's memory is accessed
  // directly.
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
    if ((src >> 24) == 255) {
      std::fill(row + c.left, row + c.right, src);
    } else {
      for (int x = c.left; x < c.right; ++x) Blend(row + x, src, 255);
    }
  }
}

void Canvas::FillRounded(const RECT& r, const CornerRadii& radii, uint32_t argb, float opacity) {
  const uint32_t colors[4] = {argb, argb, argb, argb};
  FillRounded(r, radii, nullptr, nullptr, colors, opacity);
}

// Fills the outer shape less the inner one, which draws a border in one pass with both curves
// smoothed; a null inner fills the whole shape. colors is indexed by the side constants.
void Canvas::FillRounded(const RECT& outer, const CornerRadii& outer_radii, const RECT* inner,
                         const CornerRadii* inner_radii, const uint32_t colors[4], float opacity) {
  RECT c;
  if (!Clip(outer, &c)) return;
  RoundedShape o(outer, outer_radii);
  RoundedShape in(inner ? *inner : RECT{0, 0, 0, 0}, inner_radii ? *inner_radii : CornerRadii());
  uint32_t src[4];
  bool one_color = true;
  for (int k = 0; k < 4; ++k) {
    src[k] = Premultiply(colors[k], opacity);
    // Compared after premultiplying, so sides that differ only in a fully transparent colour count
    // as equal and skip the search for the side.
    one_color = one_color && src[k] == src[0];
  }
  // With sides of different colours a pixel belongs to the side whose band holds it (a band as wide as the
  // side's border or its corners' radii); where two bands meet, the diagonal from the outer corner splits them.
  auto band = [](int width, float r1, float r2) {
    // At least 1, because side_of divides by the band.
    return std::max(1, std::max(width, static_cast<int>(std::max(r1, r2))));
  };
  int wl = band(in.r.left - outer.left, o.c.rx[0], o.c.rx[3]);
  int wr = band(outer.right - in.r.right, o.c.rx[1], o.c.rx[2]);
  int wt = band(in.r.top - outer.top, o.c.ry[0], o.c.ry[1]);
  int wb = band(outer.bottom - in.r.bottom, o.c.ry[2], o.c.ry[3]);
  auto side_of = [&](int x, int y) -> int {
    if (one_color) return 0;
    // Depth into each band as a fraction of its width; at a corner the smaller fraction wins. With
    // a left band of 8 and a top band of 4, the pixel at (2, 1) from the corner has fl = 2.5 / 8 =
    // 0.31 and ft = 1.5 / 4 = 0.38, and so belongs to the left side.
    float fl = (x + 0.5f - outer.left) / wl, ft = (y + 0.5f - outer.top) / wt;
    float fr = (outer.right - x - 0.5f) / wr, fb = (outer.bottom - y - 0.5f) / wb;
    bool left = fl < 1, top = ft < 1, right = fr < 1, bottom = fb < 1;
    if (top && left) return ft < fl ? kTop : kLeft;
    if (top && right) return ft < fr ? kTop : kRight;
    if (bottom && left) return fb < fl ? kBottom : kLeft;
    if (bottom && right) return fb < fr ? kBottom : kRight;
    return top ? kTop : bottom ? kBottom : left ? kLeft : kRight;
  };
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
    int a, b, ia, ib;
    o.SolidSpan(y, &a, &b);
    in.SolidSpan(y, &ia, &ib);
    bool in_row = inner && y >= in.r.top && y < in.r.bottom;
    for (int x = c.left; x < c.right; ++x) {
      if (ia < ib && x >= ia && x < ib) {
        x = ib - 1;  // wholly inside the inner box: nothing to fill
        continue;
      }
      float cov;
      // Within the outer solid span and clear of the inner box's columns the coverage is known to
      // be full; just the pixels near curves or sides reach the costlier test below.
      if (x >= a && x < b && !(in_row && x >= in.r.left && x < in.r.right)) {
        cov = 1.0f;
      } else {
        // The inner shape's share is taken away: a pixel wholly in the outer shape and a quarter
        // in the inner one gets 0.75 of the border's colour.
        cov = o.Coverage(x, y) - (inner ? in.Coverage(x, y) : 0.0f);
        if (cov <= 0.0f) continue;
      }
      uint32_t p = src[side_of(x, y)];
      if (cov >= 1.0f && (p >> 24) == 255) {
        row[x] = p;
      } else {
        Blend(row + x, p, static_cast<uint32_t>(cov * 255.0f + 0.5f));
      }
    }
  }
}

// pts holds n pairs of x and y. Each pixel takes its distance to the nearest segment and is
// blended once, so a translucent line is no darker where segments meet, and its ends and joints
// come out round. The work grows with the box's area times the number of segments.
void Canvas::StrokeLine(const float* pts, int n, float width, uint32_t argb, float opacity) {
  if (n < 2) return;
  float half = width / 2;
  float minx = pts[0], maxx = pts[0], miny = pts[1], maxy = pts[1];
  for (int i = 1; i < n; ++i) {
    minx = std::min(minx, pts[2 * i]);
    maxx = std::max(maxx, pts[2 * i]);
    miny = std::min(miny, pts[2 * i + 1]);
    maxy = std::max(maxy, pts[2 * i + 1]);
  }
  // The extra pixel around the line leaves room for the ramp, which ends half a pixel beyond its
  // edge.
  RECT box{static_cast<LONG>(std::floor(minx - half - 1)), static_cast<LONG>(std::floor(miny - half - 1)),
           static_cast<LONG>(std::ceil(maxx + half + 1)), static_cast<LONG>(std::ceil(maxy + half + 1))};
  RECT c;
  if (!Clip(box, &c)) return;
  uint32_t src = Premultiply(argb, opacity);
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    for (int x = c.left; x < c.right; ++x) {
      float px = x + 0.5f, py = y + 0.5f, d = 1e9f;
      for (int i = 0; i + 1 < n; ++i) {
        float ax = pts[2 * i], ay = pts[2 * i + 1], bx = pts[2 * i + 2], by = pts[2 * i + 3];
        float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
        float len = vx * vx + vy * vy;
        // t is the nearest point along the segment, held to its ends; a segment of no length is
        // treated as a dot.
        float t = len > 0 ? std::min(1.0f, std::max(0.0f, (wx * vx + wy * vy) / len)) : 0.0f;
        float ex = wx - t * vx, ey = wy - t * vy;
        d = std::min(d, std::sqrt(ex * ex + ey * ey));
      }
      // For a width of 2, a pixel centre 1.25 from the line gets 1 + 0.5 - 1.25 = 0.25.
      float cov = std::min(1.0f, std::max(0.0f, half + 0.5f - d));
      if (cov > 0) Blend(bits_ + static_cast<size_t>(y) * width_ + x, src, static_cast<uint32_t>(cov * 255 + 0.5f));
    }
  }
}

// Call before drawing content that is to be cut to rounded corners, and RestoreOutside after it.
// Only the corner boxes within the clip are kept, so content that crosses the straight sides is
// not undone and needs a clip of its own.
void Canvas::SaveOutside(const RECT& box, const CornerRadii& radii, OutsideSave* save) {
  save->box = box;
  save->radii = radii;
  save->corners.clear();
  RoundedShape shape(box, radii);
  GdiFlush();
  for (int k = 0; k < 4; ++k) {
    int w = static_cast<int>(std::ceil(shape.c.rx[k])), h = static_cast<int>(std::ceil(shape.c.ry[k]));
    if (w <= 0 || h <= 0) continue;
    int left = (k == 0 || k == 3) ? box.left : box.right - w;
    int top = (k == 0 || k == 1) ? box.top : box.bottom - h;
    RECT corner{left, top, left + w, top + h}, kept;
    if (!Clip(corner, &kept)) continue;
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(kept.right - kept.left) * (kept.bottom - kept.top));
    for (int y = kept.top; y < kept.bottom; ++y) {
      const uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
      pixels.insert(pixels.end(), row + kept.left, row + kept.right);
    }
    save->corners.emplace_back(kept, std::move(pixels));
  }
}

// Ignores the current clip and writes to the saved rectangles, so the canvas must not be resized
// or switched to its other surface in between.
void Canvas::RestoreOutside(const OutsideSave& save) {
  RoundedShape shape(save.box, save.radii);
  GdiFlush();
  for (const auto& corner : save.corners) {
    const RECT& r = corner.first;
    // The saved pixels lie row by row without gaps, so this pointer has to advance for every
    // pixel, also for those skipped as fully covered.
    const uint32_t* before = corner.second.data();
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
      for (int x = r.left; x < r.right; ++x, ++before) {
        uint32_t cov = static_cast<uint32_t>(shape.Coverage(x, y) * 255.0f + 0.5f);
        if (cov == 255) continue;
        // What was drawn shows by the coverage, what was there before by the rest.
        uint32_t now = row[x], out = 0;
        // All four channels, alpha included, mix alike: 200 drawn over 100 at a coverage of 64
        // gives (200 * 64 + 100 * 191 + 127) / 255 = 125.
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t n = (now >> shift) & 0xFF, b = (*before >> shift) & 0xFF;
          out |= ((n * cov + b * (255 - cov) + 127) / 255) << shift;
        }
        row[x] = out;
      }
    }
  }
}

// The image's pixels are premultiplied. Scaling takes the nearest source pixel without smoothing,
// and positions count from dest rather than from the clip, so a partly clipped image shows the
// same pixels as a whole one.
void Canvas::DrawImage(const Image& image, const RECT& dest, float opacity) {
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (dw <= 0 || dh <= 0 || image.width <= 0 || image.height <= 0) return;
  RECT c;
  if (!Clip(dest, &c)) return;
  uint32_t alpha = static_cast<uint32_t>(opacity * 255 + 0.5f);
  bool unscaled = dw == image.width && dh == image.height && alpha == 255;
  // The source column of every destination column, found once (no division per pixel).
  columns_.resize(static_cast<size_t>(c.right - c.left));
  for (int x = c.left; !unscaled && x < c.right; ++x)
    columns_[x - c.left] = static_cast<int>(static_cast<int64_t>(x - dest.left) * image.width / dw);
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    // The product is taken in 64 bits so that large sizes don't overflow. Drawing 100 rows over
    // 200, destination row 51 reads source row 25.
    int sy = static_cast<int>(static_cast<int64_t>(y - dest.top) * image.height / dh);
    const uint32_t* src = image.pixels.data() + static_cast<size_t>(sy) * image.width;
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_ + c.left;
    int n = c.right - c.left;
    if (unscaled) {
      // Drawn at its own size (the usual case): the source row runs along the destination's, its opaque
      // middle copied as it is.
      int skip = c.left - dest.left;
      src += skip;
      int a = 0, b = 0;
      if (!image.opaque_from.empty()) {
        // The row's opaque range is moved to the clipped row's coordinates and cut to it: opaque
        // columns 10 to 90 with 20 skipped and 50 visible become 0 to 50. An empty result turns
        // the copy off.
        a = std::max(0, image.opaque_from[sy] - skip);
        b = std::min(n, image.opaque_to[sy] - skip);
        if (b <= a) a = b = 0;
      }
      for (int x = 0; x < n; ++x) {
        if (x == a && b > a) {
          std::copy(src + a, src + b, row + a);
          x = b - 1;
          continue;
        }
        uint32_t p = src[x], alpha_here = p >> 24;
        if (alpha_here == 255) row[x] = p;
        else if (alpha_here) row[x] = Over(row[x], p);
      }
      continue;
    }
    const int* column = columns_.data();
    for (int x = 0; x < n; ++x) {
      uint32_t p = src[column[x]];
      uint32_t a = p >> 24;
      if (a == 255 && alpha == 255) {
        row[x] = p;
      } else if (a != 0) {
        Blend(row + x, p, alpha);
      }
    }
  }
}

// x and y place one tile, and the others follow from it in whole image steps. The clip cuts the
// tiles that cross the edge of the area.
void Canvas::TileImage(const Image& image, const RECT& area, int x, int y, Repeat repeat, float opacity) {
  // Besides having nothing to draw, an image without size would keep the stepping loops from
  // ending.
  if (image.width <= 0 || image.height <= 0) return;
  PushClip(area);
  bool rx = repeat == Repeat::Repeat || repeat == Repeat::RepeatX;
  bool ry = repeat == Repeat::Repeat || repeat == Repeat::RepeatY;
  int x0 = x, y0 = y;
  // Ends with x0 <= area.left < x0 + width while keeping the pattern's phase: for an area starting
  // at 100, a tile at 30 and a width of 32, x0 goes 30, 62, 94.
  if (rx) {
    while (x0 > area.left) x0 -= image.width;
    while (x0 + image.width <= area.left) x0 += image.width;
  }
  if (ry) {
    while (y0 > area.top) y0 -= image.height;
    while (y0 + image.height <= area.top) y0 += image.height;
  }
  // On an axis that doesn't repeat, the limit of one past the start makes the loop run once.
  for (int ty = y0; ty < (ry ? area.bottom : y0 + 1); ty += image.height)
    for (int tx = x0; tx < (rx ? area.right : x0 + 1); tx += image.width)
      DrawImage(image, RECT{tx, ty, tx + image.width, ty + image.height}, opacity);
  PopClip();
}

// x is the left end and y the baseline. The text is split into runs of one font each, and x moves
// on by each run's width even when the run is clipped away, so later runs keep their place.
void Canvas::DrawString(const ComputedStyle& style, int x, int y, const wchar_t* text, size_t length, uint32_t argb,
                      float opacity) {
  // Text far outside the clip (most of a long page) costs no font work: no font of the fallback list reaches
  // more than a few font sizes above or below its baseline.
  int reach = 3 * style.font_size + 8;
  if (y - reach >= clip_.bottom || y + reach <= clip_.top || x - 2 >= clip_.right || clip_.left >= clip_.right) return;
  std::vector<TextRun> runs;
  FontCache& fonts = FontCache::Instance();
  fonts.Runs(style, text, length, &runs);
  uint32_t src = Premultiply(argb, opacity);
  for (const TextRun& run : runs) {
    int w = fonts.Measure(run.font, text + run.start, run.length);
    // These margins match the origin and size that MaskOf gives its mask. The coverage is indexed
    // straight from this box, so the two have to change together.
    RECT box{x - 2, y - run.font->ascent() - 2, x + w + 3, y + run.font->descent() + 2};
    RECT c;
    if (Clip(box, &c)) {
      std::shared_ptr<const GlyphRunMask> mask = MaskOf(run.font, text + run.start, run.length, w);
      if (mask) {
        int left = x - mask->origin_x, top = y - mask->origin_y;
        for (int yy = c.top; yy < c.bottom; ++yy) {
          const uint8_t* cov = mask->coverage.data() + static_cast<size_t>(yy - top) * mask->width;
          uint32_t* d = bits_ + static_cast<size_t>(yy) * width_;
          for (int xx = c.left; xx < c.right; ++xx)
            if (uint8_t a = cov[xx - left]) Blend(d + xx, src, a);
        }
      } else {
        // Too big to keep: drawn through the scratch bitmap where it shows.
        GdiFlush();
        // The scratch bitmap is as large as the canvas, so the text is drawn at its canvas
        // position; earlier text has to be wiped where this run will be read.
        for (int yy = c.top; yy < c.bottom; ++yy) {
          uint32_t* row = scratch_ + static_cast<size_t>(yy) * width_;
          std::fill(row + c.left, row + c.right, 0u);
        }
        HGDIOBJ old = SelectObject(scratch_dc_, run.font->handle());
        ExtTextOutW(scratch_dc_, x, y, ETO_CLIPPED, &c, text + run.start, static_cast<UINT>(run.length), nullptr);
        SelectObject(scratch_dc_, old);
        GdiFlush();
        for (int yy = c.top; yy < c.bottom; ++yy) {
          const uint32_t* s = scratch_ + static_cast<size_t>(yy) * width_;
          uint32_t* d = bits_ + static_cast<size_t>(yy) * width_;
          for (int xx = c.left; xx < c.right; ++xx) {
            uint32_t p = s[xx] & 0xFFFFFF;
            // Smoothed text can have different values in its three channels; the largest serves as
            // the coverage.
            if (p) Blend(d + xx, src, std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
          }
        }
      }
    }
    x += w;
  }
}

// Returns the run's coverage from the cache, or draws and stores it; null means it doesn't fit the
// scratch bitmap and the caller has to draw it directly. The mask holds no colour, so one serves
// for any colour and opacity.
std::shared_ptr<const GlyphRunMask> Canvas::MaskOf(const Font* font, const wchar_t* text, size_t length, int width) {
  GlyphRunCache& cache = GlyphRunCache::Instance();
  if (std::shared_ptr<const GlyphRunMask> known = cache.Find(font, text, length)) return known;
  auto mask = std::make_shared<GlyphRunMask>();
  mask->origin_x = 2;
  mask->origin_y = font->ascent() + 2;
  mask->width = width + 5;
  mask->height = font->height() + 4;
  // Drawn once at the scratch bitmap's corner, so a run wider or taller than the bitmap is not kept.
  if (mask->width > width_ || mask->height > height_) return nullptr;
  RECT area = {0, 0, mask->width, mask->height};
  GdiFlush();
  for (int yy = 0; yy < mask->height; ++yy) {
    uint32_t* row = scratch_ + static_cast<size_t>(yy) * width_;
    std::fill(row, row + mask->width, 0u);
  }
  HGDIOBJ old = SelectObject(scratch_dc_, font->handle());
  ExtTextOutW(scratch_dc_, mask->origin_x, mask->origin_y, ETO_CLIPPED, &area, text, static_cast<UINT>(length),
              nullptr);
  // The previous font is put back so that the run's font doesn't stay selected in the device
  // context, where it could not be deleted properly.
  SelectObject(scratch_dc_, old);
  GdiFlush();
  mask->coverage.resize(static_cast<size_t>(mask->width) * mask->height);
  for (int yy = 0; yy < mask->height; ++yy) {
    const uint32_t* s = scratch_ + static_cast<size_t>(yy) * width_;
    uint8_t* out = mask->coverage.data() + static_cast<size_t>(yy) * mask->width;
    for (int xx = 0; xx < mask->width; ++xx) {
      uint32_t p = s[xx];
      out[xx] = static_cast<uint8_t>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
    }
  }
  cache.Store(font, text, length, mask);
  return mask;
}

// Sets the alpha alone. As the colours are premultiplied, the result looks as if the picture lay
// on black: 0x40400000 becomes 0xFF400000.
void Canvas::MakeOpaque(const RECT& r) {
  RECT c;
  if (!Clip(r, &c)) return;
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
    for (int x = c.left; x < c.right; ++x) row[x] |= 0xFF000000;
  }
}

// Call once the picture is complete: it marks this picture as shown, which makes the next Clear
// switch surfaces. Without an earlier picture to compare, after a Resize or on a second call with
// no Clear between, it returns the whole canvas; for equal pictures it returns an empty rectangle.
RECT Canvas::TakeChangedArea() {
  GdiFlush();
  int before_index = shown_;
  shown_ = current_;
  if (before_index < 0 || before_index == current_) return RECT{0, 0, width_, height_};
  const uint32_t* before_bits = surfaces_[before_index].bits;
  // Starts inside out, so that the first differing row sets all its sides and an untouched
  // rectangle shows that nothing changed.
  RECT changed = {width_, height_, 0, 0};
  for (int y = 0; y < height_; ++y) {
    const uint32_t* now = bits_ + static_cast<size_t>(y) * width_;
    const uint32_t* before = before_bits + static_cast<size_t>(y) * width_;
    if (std::equal(now, now + width_, before)) continue;
    // The row is known to differ somewhere, which is what stops both searches below before they
    // leave it.
    int left = 0, right = width_;
    while (now[left] == before[left]) ++left;
    while (now[right - 1] == before[right - 1]) --right;
    changed.left = std::min(changed.left, static_cast<LONG>(left));
    changed.right = std::max(changed.right, static_cast<LONG>(right));
    changed.top = std::min(changed.top, static_cast<LONG>(y));
    // Rows are visited downwards, so the last differing one sets the bottom. If only columns 5 to
    // 40 of rows 10 and 12 differ, the result is {5, 10, 41, 13}.
    changed.bottom = y + 1;
  }
  if (changed.right <= changed.left) return RECT{0, 0, 0, 0};
  return changed;
}

}  // namespace kzui
