#include "platform/kzui/canvas.h"

#include <algorithm>

#include "platform/kzui/glyph_runs.h"

namespace kzui {

namespace {

HBITMAP MakeDib(int w, int h, uint32_t** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint32_t*>(p);
  return b;
}

uint32_t Premultiply(uint32_t argb, float opacity) {
  uint32_t a = static_cast<uint32_t>(((argb >> 24) & 0xFF) * opacity + 0.5f);
  uint32_t r = ((argb >> 16) & 0xFF) * a / 255, g = ((argb >> 8) & 0xFF) * a / 255, b = (argb & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

Canvas::~Canvas() {
  if (dc_) {
    SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  if (scratch_dc_) {
    SelectObject(scratch_dc_, old_scratch_);
    DeleteDC(scratch_dc_);
  }
  if (scratch_bitmap_) DeleteObject(scratch_bitmap_);
}

bool Canvas::Resize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == width_ && h == height_ && bits_) return true;
  uint32_t* bits = nullptr;
  uint32_t* scratch = nullptr;
  HBITMAP bitmap = MakeDib(w, h, &bits);
  HBITMAP scratch_bitmap = MakeDib(w, h, &scratch);
  if (!bitmap || !scratch_bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (scratch_bitmap) DeleteObject(scratch_bitmap);
    return false;
  }
  if (!dc_) {
    dc_ = CreateCompatibleDC(nullptr);
    scratch_dc_ = CreateCompatibleDC(nullptr);
    old_bitmap_ = SelectObject(dc_, bitmap);
    old_scratch_ = SelectObject(scratch_dc_, scratch_bitmap);
    SetBkMode(scratch_dc_, TRANSPARENT);
    SetTextColor(scratch_dc_, RGB(255, 255, 255));
    SetTextAlign(scratch_dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  } else {
    SelectObject(dc_, bitmap);
    SelectObject(scratch_dc_, scratch_bitmap);
    DeleteObject(bitmap_);
    DeleteObject(scratch_bitmap_);
  }
  bitmap_ = bitmap;
  scratch_bitmap_ = scratch_bitmap;
  bits_ = bits;
  scratch_ = scratch;
  width_ = w;
  height_ = h;
  clip_ = RECT{0, 0, w, h};
  clips_.clear();
  shown_.clear();
  return true;
}

void Canvas::Clear(uint32_t premultiplied) {
  GdiFlush();
  std::fill(bits_, bits_ + static_cast<size_t>(width_) * height_, premultiplied);
  clip_ = RECT{0, 0, width_, height_};
  clips_.clear();
}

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

bool Canvas::Clip(const RECT& r, RECT* out) const { return IntersectRect(out, &clip_, &r) != FALSE; }

void Canvas::Blend(uint32_t* dst, uint32_t src, uint32_t alpha) {
  // src is premultiplied; alpha scales it (0..255).
  uint32_t sa = ((src >> 24) * alpha + 127) / 255;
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

void Canvas::DrawImage(const Image& image, const RECT& dest, float opacity) {
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (dw <= 0 || dh <= 0 || image.width <= 0 || image.height <= 0) return;
  RECT c;
  if (!Clip(dest, &c)) return;
  uint32_t alpha = static_cast<uint32_t>(opacity * 255 + 0.5f);
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    int sy = static_cast<int>(static_cast<int64_t>(y - dest.top) * image.height / dh);
    const uint32_t* src = image.pixels.data() + static_cast<size_t>(sy) * image.width;
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
    for (int x = c.left; x < c.right; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x - dest.left) * image.width / dw);
      uint32_t p = src[sx];
      if ((p >> 24) == 255 && alpha == 255) {
        row[x] = p;
      } else {
        Blend(row + x, p, alpha);
      }
    }
  }
}

void Canvas::TileImage(const Image& image, const RECT& area, int x, int y, Repeat repeat, float opacity) {
  if (image.width <= 0 || image.height <= 0) return;
  PushClip(area);
  bool rx = repeat == Repeat::Repeat || repeat == Repeat::RepeatX;
  bool ry = repeat == Repeat::Repeat || repeat == Repeat::RepeatY;
  int x0 = x, y0 = y;
  if (rx) {
    while (x0 > area.left) x0 -= image.width;
    while (x0 + image.width <= area.left) x0 += image.width;
  }
  if (ry) {
    while (y0 > area.top) y0 -= image.height;
    while (y0 + image.height <= area.top) y0 += image.height;
  }
  for (int ty = y0; ty < (ry ? area.bottom : y0 + 1); ty += image.height)
    for (int tx = x0; tx < (rx ? area.right : x0 + 1); tx += image.width)
      DrawImage(image, RECT{tx, ty, tx + image.width, ty + image.height}, opacity);
  PopClip();
}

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
            if (p) Blend(d + xx, src, std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
          }
        }
      }
    }
    x += w;
  }
}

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

void Canvas::MakeOpaque(const RECT& r) {
  RECT c;
  if (!Clip(r, &c)) return;
  GdiFlush();
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = bits_ + static_cast<size_t>(y) * width_;
    for (int x = c.left; x < c.right; ++x) row[x] |= 0xFF000000;
  }
}

RECT Canvas::TakeChangedArea() {
  GdiFlush();
  size_t count = static_cast<size_t>(width_) * height_;
  if (shown_.size() != count) {
    shown_.assign(bits_, bits_ + count);
    return RECT{0, 0, width_, height_};
  }
  RECT changed = {width_, height_, 0, 0};
  for (int y = 0; y < height_; ++y) {
    uint32_t* now = bits_ + static_cast<size_t>(y) * width_;
    uint32_t* before = shown_.data() + static_cast<size_t>(y) * width_;
    if (std::equal(now, now + width_, before)) continue;
    int left = 0, right = width_;
    while (now[left] == before[left]) ++left;
    while (now[right - 1] == before[right - 1]) --right;
    changed.left = std::min(changed.left, static_cast<LONG>(left));
    changed.right = std::max(changed.right, static_cast<LONG>(right));
    changed.top = std::min(changed.top, static_cast<LONG>(y));
    changed.bottom = y + 1;
    std::copy(now + left, now + right, before + left);
  }
  if (changed.right <= changed.left) return RECT{0, 0, 0, 0};
  return changed;
}

}  // namespace kzui
