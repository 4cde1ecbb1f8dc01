#include "platform/kzui/glyph_runs.h"

namespace kzui {

namespace {

const size_t kMaxBytes = 4u << 20;

}  // namespace

GlyphRunCache& GlyphRunCache::Instance() {
  static GlyphRunCache* cache = new GlyphRunCache();
  return *cache;
}

std::shared_ptr<const GlyphRunMask> GlyphRunCache::Find(const Font* font, const wchar_t* text, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = masks_.find(std::make_pair(font, std::wstring(text, length)));
  return it == masks_.end() ? nullptr : it->second;
}

void GlyphRunCache::Store(const Font* font, const wchar_t* text, size_t length,
                          std::shared_ptr<const GlyphRunMask> mask) {
  std::lock_guard<std::mutex> guard(lock_);
  size_t size = mask->coverage.size() + length * sizeof(wchar_t);
  if (bytes_ + size > kMaxBytes) {
    // Starting over is simpler than tracking age, and a page's labels fill the cache again in one paint.
    masks_.clear();
    bytes_ = 0;
  }
  auto& slot = masks_[std::make_pair(font, std::wstring(text, length))];
  if (!slot) bytes_ += size;
  slot = std::move(mask);
}

}  // namespace kzui
