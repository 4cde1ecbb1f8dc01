/*
 * Turns a style's font properties into GDI fonts, splits text into runs by which font has the
 * glyphs, and measures those runs. A style resolves to a primary font through its family list;
 * text that font covers stays one run, and characters it lacks are tried against the fallback
 * faces. Fonts, style lookups, glyph coverage and widths are cached and share one memory device
 * context. A recursive lock guards that work because the methods call one another while holding
 * it.
 */
#include "platform/kzui/fonts.h"

#include <cwctype>

namespace kzui {

namespace {

// The order is the order of preference. The first entry also serves as the default when no family
// of a style matches.
const wchar_t* const kFallbackFaces[] = {L"Tahoma", L"WenQuanYi Micro Hei", L"Microsoft YaHei", L"SimSun",
                                         L"Noto Sans CJK SC", L"Droid Sans Fallback", L"DejaVu Sans",
                                         L"Liberation Sans", L"Arial"};

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = std::towlower(c);
  return s;
}

// Strips spaces and both kinds of quotes from the ends, so a list entry like " 'Arial' " becomes
// Arial.
std::wstring Trim(const std::wstring& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == L' ' || s[a] == L'"' || s[a] == L'\'')) ++a;
  while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'"' || s[b - 1] == L'\'')) --b;
  return s.substr(a, b - a);
}

// Expects a lower-cased name. An empty result means the name is not generic and the caller keeps
// it as written.
std::wstring GenericFace(const std::wstring& lower) {
  if (lower == L"sans-serif" || lower == L"system" || lower == L"system-ui") return L"Tahoma";
  if (lower == L"serif") return L"Liberation Serif";
  if (lower == L"monospace") return L"Liberation Mono";
  return std::wstring();
}

}  // namespace

Font::Font(HDC dc, const std::wstring& face, int size, int weight, bool italic, bool underline) {
  LOGFONTW lf = {};
  // A negative height asks GDI for the character height without internal leading; a positive one
  // would mean the whole cell and give smaller letters.
  lf.lfHeight = -size;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  font_ = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  ascent_ = tm.tmAscent;
  descent_ = tm.tmDescent;
  GLYPHMETRICS gm = {};
  // Each FIXED is written fraction first, so {0, 1} is 1.0 and the glyph is measured unscaled.
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  bool measured = GetGlyphOutlineW(dc, L'x', GGO_METRICS, &gm, 0, nullptr, &identity) != GDI_ERROR;
  // The glyph origin's y is the top of the x above the baseline. Where no outline metrics can be
  // had the height is estimated: an ascent of 20 gives 11.2.
  x_height_ = measured && gm.gmptGlyphOrigin.y > 0 ? static_cast<float>(gm.gmptGlyphOrigin.y) : ascent_ * 0.56f;
  // GDI substitutes another face when the requested one is not installed. Reading back the real
  // name is how ForStyle and Runs notice that.
  wchar_t actual[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, actual);
  face_ = actual;
  // The font must leave the device context before the destructor can delete it.
  SelectObject(dc, old);
}

Font::~Font() {
  if (font_) DeleteObject(font_);
}

FontCache& FontCache::Instance() {
  // Deliberately never deleted, so font pointers held elsewhere do not dangle during static
  // destruction.
  static FontCache* cache = new FontCache();
  return *cache;
}

FontCache::FontCache() : dc_(CreateCompatibleDC(nullptr)) {}

const Font* FontCache::Get(const std::wstring& face, int size, int weight, bool italic, bool underline) {
  // For example, Arial at size 16, weight 400, italic gives "arial|16|400i".
  std::wstring key = Lower(face) + L"|" + std::to_wstring(size) + L"|" + std::to_wstring(weight) + (italic ? L"i" : L"") +
                     (underline ? L"u" : L"");
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  Font* f = new Font(dc_, face, size, weight, italic, underline);
  fonts_[key].reset(f);
  return f;
}

const Font* FontCache::ForStyle(const ComputedStyle& style) {
  // The result is remembered in the style itself, and this shortcut does not look at the font
  // properties again.
  if (style.font) return style.font;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  StyleKey key{style.font_family.id(), style.font_size, style.font_weight, style.italic, style.underline};
  auto it = by_style_.find(key);
  if (it != by_style_.end()) return style.font = it->second;
  const Font* chosen = nullptr;
  size_t i = 0;
  const std::wstring& list = style.font_family.str();
  // With "Foo, Arial" the passes start at 0 and 4, and the next start, 11, is past the size of 10.
  // An empty list gets one pass whose empty face is skipped.
  while (i <= list.size() && !chosen) {
    size_t comma = list.find(L',', i);
    if (comma == std::wstring::npos) comma = list.size();
    std::wstring face = Trim(list.substr(i, comma - i));
    std::wstring generic = GenericFace(Lower(face));
    if (!generic.empty()) face = generic;
    if (!face.empty()) {
      const Font* f = Get(face, style.font_size, style.font_weight, style.italic, style.underline);
      // Get returns a font even for an unknown family, so a family counts as installed only when
      // GDI's face has the same name.
      if (Lower(f->face()) == Lower(face)) chosen = f;
    }
    i = comma + 1;
  }
  if (!chosen) chosen = Get(kFallbackFaces[0], style.font_size, style.font_weight, style.italic, style.underline);
  by_style_[key] = chosen;
  return style.font = chosen;
}

// Marks missing characters with 0xFFFF in glyphs and the others with 0; the entries are not usable
// glyph indices.
bool FontCache::Covers(const Font* font, const wchar_t* text, size_t length, std::vector<WORD>* glyphs) {
  Font* f = const_cast<Font*>(font);
  if (f->coverage_.empty()) f->coverage_.assign(65536, 0);
  glyphs->assign(length, 0);
  bool all = true;
  bool asked = false;
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    // The table is per UTF-16 unit, and half a pair says nothing about the whole character, so
    // surrogates are never remembered.
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    uint8_t known = surrogate ? 0 : f->coverage_[c];
    if (known == 0 && !asked) {
      // Ask GDI once for the whole text, then remember each character's answer.
      std::vector<WORD> indices(length, 0);
      HGDIOBJ old = SelectObject(dc_, font->handle());
      DWORD n = GetGlyphIndicesW(dc_, text, static_cast<int>(length), indices.data(), GGI_MARK_NONEXISTING_GLYPHS);
      SelectObject(dc_, old);
      // Entries not yet examined stay 0 here, so Runs leaves those characters with the primary
      // font.
      if (n == GDI_ERROR) return false;
      for (size_t k = 0; k < length; ++k) {
        wchar_t ck = text[k];
        if (ck >= 0xD800 && ck <= 0xDFFF) {
          (*glyphs)[k] = indices[k];
          continue;
        }
        f->coverage_[ck] = indices[k] == 0xFFFF ? 2 : 1;
      }
      asked = true;
      known = surrogate ? (indices[i] == 0xFFFF ? 2 : 1) : f->coverage_[c];
    }
    // Later surrogates still hold the raw index stored by the query; it must be read before the
    // next line overwrites it.
    if (surrogate && asked) known = (*glyphs)[i] == 0xFFFF ? 2 : 1;
    (*glyphs)[i] = known == 2 ? 0xFFFF : 0;
    if (known == 2) all = false;
  }
  return all;
}

void FontCache::Runs(const ComputedStyle& style, const wchar_t* text, size_t length, std::vector<TextRun>* out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  out->clear();
  const Font* primary = ForStyle(style);
  std::vector<WORD> glyphs;
  // Empty text still yields one run of length 0, so the caller gets a font to work with.
  if (length == 0 || Covers(primary, text, length, &glyphs)) {
    out->push_back(TextRun{primary, 0, length});
    return;
  }
  std::vector<const Font*> per_char(length, primary);
  std::vector<WORD> one;
  for (size_t i = 0; i < length; ++i) {
    // Control characters stay in the primary font even if it has no glyph for them.
    if (glyphs[i] != 0xFFFF || text[i] < 0x20) continue;
    // A surrogate pair is looked up and assigned as one unit, so a run never splits it between two
    // fallback fonts.
    size_t len = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < length) ? 2 : 1;
    for (const wchar_t* face : kFallbackFaces) {
      const Font* f = Get(face, style.font_size, style.font_weight, style.italic, style.underline);
      if (Lower(f->face()) != Lower(face)) continue;
      if (Covers(f, text + i, len, &one)) {
        per_char[i] = f;
        if (len == 2) per_char[i + 1] = f;
        break;
      }
    }
    i += len - 1;
  }
  size_t start = 0;
  // Going one step past the end closes the last run. Fonts A, A, B give the runs (0, 2) and (2,
  // 1).
  for (size_t i = 1; i <= length; ++i) {
    if (i == length || per_char[i] != per_char[start]) {
      out->push_back(TextRun{per_char[start], start, i - start});
      start = i;
    }
  }
}

int FontCache::Measure(const Font* font, const wchar_t* text, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::wstring key(text, length);
  Font* f = const_cast<Font*>(font);
  auto it = f->widths_.find(key);
  if (it != f->widths_.end()) return it->second;
  HGDIOBJ old = SelectObject(dc_, font->handle());
  SIZE size = {};
  GetTextExtentPoint32W(dc_, text, static_cast<int>(length), &size);
  SelectObject(dc_, old);
  // Dropping the whole table keeps memory bounded without tracking which widths are old.
  if (f->widths_.size() > 20000) f->widths_.clear();
  f->widths_[key] = size.cx;
  return size.cx;
}

int FontCache::MeasureWithFallback(const ComputedStyle& style, const wchar_t* text, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Font* primary = const_cast<Font*>(ForStyle(style));
  std::wstring key(text, length);
  auto it = primary->fallback_widths_.find(key);
  if (it != primary->fallback_widths_.end()) return it->second;
  std::vector<TextRun> runs;
  // This takes the lock again on the same thread, which a plain mutex would not allow.
  Runs(style, text, length, &runs);
  int w = 0;
  for (const TextRun& r : runs) w += Measure(r.font, text + r.start, r.length);
  if (primary->fallback_widths_.size() > 20000) primary->fallback_widths_.clear();
  primary->fallback_widths_[key] = w;
  return w;
}

}  // namespace kzui
