// The bitmap a document is painted into: a 32-bit top-down DIB section of premultiplied BGRA pixels, with a
// clip stack and the few drawing operations the painter needs. Text is drawn by GDI into a scratch bitmap and
// blended from there, so that it gets a correct alpha. There are two such bitmaps: a new picture goes into the
// one the window does not show, so that it can be compared with the one it does without copying either.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "platform/kzui/fonts.h"
#include "platform/kzui/glyph_runs.h"
#include "platform/kzui/images.h"
#include "platform/kzui/style.h"

namespace kzui {

// The radii of a box's four corners (top-left, top-right, bottom-right, bottom-left), horizontal and vertical.
struct CornerRadii {
  float rx[4] = {0, 0, 0, 0};
  float ry[4] = {0, 0, 0, 0};

  bool IsZero() const;
  // Every radius alike: r.
  static CornerRadii All(float r);
  // The radii of the box inset by the given widths (top, right, bottom, left), as CSS shrinks them for the
  // padding box.
  CornerRadii Inset(const int widths[4]) const;
};

class Canvas {
 public:
  Canvas() = default;
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Makes the bitmap w x h (at least 1 x 1); false when it cannot be made.
  bool Resize(int w, int h);
  int width() const { return width_; }
  int height() const { return height_; }
  HDC dc() const { return surfaces_[current_].dc; }
  uint32_t* pixels() const { return bits_; }

  // Starts a new picture: fills the bitmap that is not shown with a premultiplied pixel value, ignoring the
  // clip.
  void Clear(uint32_t premultiplied);

  void PushClip(const RECT& r);  // intersects with the current clip
  void PopClip();
  const RECT& clip() const { return clip_; }

  // Fills r with a straight ARGB colour, scaled by opacity.
  void FillRect(const RECT& r, uint32_t argb, float opacity);
  // Fills the rounded box outer, less the rounded box inner when given (a ring: a rounded border), with
  // anti-aliased curves. colors holds one straight ARGB colour per side (top, right, bottom, left): the
  // corners split between their two sides along the diagonal.
  void FillRounded(const RECT& outer, const CornerRadii& outer_radii, const RECT* inner,
                   const CornerRadii* inner_radii, const uint32_t colors[4], float opacity);
  void FillRounded(const RECT& r, const CornerRadii& radii, uint32_t argb, float opacity);
  // Strokes the open line through n points (x, y pairs, in pixels) with round joints and ends, anti-aliased.
  void StrokeLine(const float* points, int n, float width, uint32_t argb, float opacity);

  // Keeps what lies outside the rounded box as it is now, whatever is drawn until RestoreOutside: a clip to
  // the box for everything in between (the pixels of its corners are saved and blended back by coverage).
  struct OutsideSave {
    RECT box;
    CornerRadii radii;
    std::vector<std::pair<RECT, std::vector<uint32_t>>> corners;
  };
  void SaveOutside(const RECT& box, const CornerRadii& radii, OutsideSave* save);
  void RestoreOutside(const OutsideSave& save);

  // Draws the image scaled into dest.
  void DrawImage(const Image& image, const RECT& dest, float opacity);
  // Tiles the image over area, one copy at (x, y), repeated as asked.
  void TileImage(const Image& image, const RECT& area, int x, int y, Repeat repeat, float opacity);
  // Draws text with its baseline at y, in the style's font with fallback.
  void DrawString(const ComputedStyle& style, int x, int y, const wchar_t* text, size_t length, uint32_t argb,
                float opacity);
  // Makes the pixels of r opaque (after GDI drew there, which leaves alpha 0).
  void MakeOpaque(const RECT& r);

  // The bounds of the pixels that differ from the picture of the last call (all of it the first time, after a
  // resize or ForgetShown), empty when none do; the current picture becomes the one shown, compared with next.
  RECT TakeChangedArea();
  void ForgetShown() { shown_ = -1; }

 private:
  bool Clip(const RECT& r, RECT* out) const;
  // The coverage of one run of one font (width its advance), drawn through the scratch bitmap the first time;
  // null when it does not fit there.
  std::shared_ptr<const GlyphRunMask> MaskOf(const Font* font, const wchar_t* text, size_t length, int width);
  void Blend(uint32_t* dst, uint32_t src, uint32_t alpha);

  struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    bool zeroed = false;  // nothing painted since it was made: its pixels are all 0
  };
  int width_ = 0, height_ = 0;
  Surface surfaces_[2];
  int current_ = 0;  // the picture being painted
  int shown_ = -1;   // the picture the window shows, -1 when unknown
  uint32_t* bits_ = nullptr;  // the current picture's pixels
  HDC scratch_dc_ = nullptr;
  HBITMAP scratch_bitmap_ = nullptr;
  HGDIOBJ old_scratch_ = nullptr;
  uint32_t* scratch_ = nullptr;
  RECT clip_ = {0, 0, 0, 0};
  std::vector<RECT> clips_;
  std::vector<int> columns_;     // DrawImage's source columns
};

}  // namespace kzui
