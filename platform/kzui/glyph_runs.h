// The coverage masks of text runs once drawn: GDI text is slow to draw (under Wine above all) and the same
// labels are painted again with every repaint, so each run's anti-aliased coverage is kept and blended from
// memory. Shared by every window, as the fonts are.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kzui/fonts.h"

namespace kzui {

// One run's coverage (0..255) over a box of width x height pixels whose top-left is at (-origin_x, -origin_y)
// from the run's pen position on the baseline.
struct GlyphRunMask {
  int width = 0, height = 0;
  int origin_x = 0, origin_y = 0;
  std::vector<uint8_t> coverage;
};

class GlyphRunCache {
 public:
  static GlyphRunCache& Instance();

  // The mask of the text in the font, or null when it was not stored yet.
  std::shared_ptr<const GlyphRunMask> Find(const Font* font, const wchar_t* text, size_t length);
  // Keeps a mask; all are dropped once they take more than a few megabytes.
  void Store(const Font* font, const wchar_t* text, size_t length, std::shared_ptr<const GlyphRunMask> mask);

 private:
  GlyphRunCache() = default;

  std::mutex lock_;
  std::map<std::pair<const Font*, std::wstring>, std::shared_ptr<const GlyphRunMask>> masks_;
  size_t bytes_ = 0;
};

}  // namespace kzui
