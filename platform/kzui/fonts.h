// GDI fonts for the styles of a document, with per-character fallback: characters the style's font has no
// glyph for are drawn with the first installed font that has one (so CJK text shows with a CJK font).
#pragma once

#include <windows.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/kzui/style.h"

namespace kzui {

class Font {
 public:
  Font(HDC dc, const std::wstring& face, int size, int weight, bool italic, bool underline);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  HFONT handle() const { return font_; }
  const std::wstring& face() const { return face_; }  // the face GDI actually chose
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return ascent_ + descent_; }
  // The height of a lower-case x above the baseline (for centring on a line's text).
  float x_height() const { return x_height_; }

 private:
  friend class FontCache;
  HFONT font_ = nullptr;
  std::wstring face_;
  int ascent_ = 0, descent_ = 0;
  float x_height_ = 0;
  std::unordered_map<std::wstring, int> widths_;
  // Widths with fallback for styles whose first font is this one (the fallback fonts follow from its size,
  // weight and slant).
  std::unordered_map<std::wstring, int> fallback_widths_;
  std::vector<uint8_t> coverage_;  // per BMP character: 0 not asked yet, 1 has a glyph, 2 has none
};

struct TextRun {
  const Font* font;
  size_t start, length;
};

class FontCache {
 public:
  static FontCache& Instance();

  // The font of a style: the first installed family of its font-family list, else the default face.
  const Font* ForStyle(const ComputedStyle& style);
  // Splits text into runs of one font each, starting from the style's font.
  void Runs(const ComputedStyle& style, const wchar_t* text, size_t length, std::vector<TextRun>* out);
  // Width of text in one font, in pixels.
  int Measure(const Font* font, const wchar_t* text, size_t length);
  // Width of text with fallback.
  int MeasureWithFallback(const ComputedStyle& style, const wchar_t* text, size_t length);

 private:
  FontCache();
  const Font* Get(const std::wstring& face, int size, int weight, bool italic, bool underline);
  bool Covers(const Font* font, const wchar_t* text, size_t length, std::vector<WORD>* glyphs);

  std::recursive_mutex lock_;
  HDC dc_;
  std::map<std::wstring, std::unique_ptr<Font>> fonts_;
  // The font properties of a style (the family list as its atom).
  struct StyleKey {
    const void* family;
    int size, weight;
    bool italic, underline;
    bool operator<(const StyleKey& o) const {
      return std::tie(family, size, weight, italic, underline) <
             std::tie(o.family, o.size, o.weight, o.italic, o.underline);
    }
  };
  std::map<StyleKey, const Font*> by_style_;
};

}  // namespace kzui
