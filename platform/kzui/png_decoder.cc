#include "platform/kzui/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kzui {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// c * a / 255, rounded (exact for 8-bit values).
inline uint32_t Scale(uint32_t c, uint32_t a) {
  uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  return (a << 24) | (Scale(r, a) << 16) | (Scale(g, a) << 8) | Scale(b, a);
}

// Adds four bytes to four bytes, each on its own (no carry from one into the next).
inline void AddBytes(uint8_t* to, const uint8_t* from) {
  uint32_t x, y;
  std::memcpy(&x, to, 4);
  std::memcpy(&y, from, 4);
  uint32_t sum = ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
  std::memcpy(to, &sum, 4);
}

// The Paeth predictor of the left, upper and upper-left samples, without branches: of a, b and c the one
// nearest to a + b - c (a first, then b, on ties).
inline int Paeth(int a, int b, int c) {
  int threshold = c * 3 - (a + b);
  int lo = a < b ? a : b, hi = a < b ? b : a;
  int pick = hi <= threshold ? lo : c;
  return threshold <= lo ? hi : pick;
}

// Undoes the filter of one row in place; prev is the previous row, unfiltered (zeros for the first).
bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t length, size_t bpp) {
  switch (type) {
    case 0:
      return true;
    case 1:
      if (bpp == 4) {
        for (size_t i = 4; i + 4 <= length; i += 4) AddBytes(row + i, row + i - 4);
        return true;
      }
      for (size_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2: {
      size_t i = 0;
      for (; i + 4 <= length; i += 4) AddBytes(row + i, prev + i);
      for (; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      return true;
    }
    case 3:
      for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      if (bpp == 4) {
        // The four samples of a pixel depend only on the pixel before: computed side by side.
        for (size_t i = 4; i < length; i += 4) {
          row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - 4], prev[i], prev[i - 4]));
          row[i + 1] = static_cast<uint8_t>(row[i + 1] + Paeth(row[i - 3], prev[i + 1], prev[i - 3]));
          row[i + 2] = static_cast<uint8_t>(row[i + 2] + Paeth(row[i - 2], prev[i + 2], prev[i - 2]));
          row[i + 3] = static_cast<uint8_t>(row[i + 3] + Paeth(row[i - 1], prev[i + 3], prev[i - 1]));
        }
        return true;
      }
      for (size_t i = bpp; i < length; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return true;
    default:
      return false;
  }
}

// The pixels of the image, made row by row as the inflated bytes come: no buffer of the whole inflated stream
// (as large again as the image) is needed, and each row is converted while it is in the cache.
class RowDecoder {
 public:
  RowDecoder(Image* image, int color, int channels, const uint32_t* palette, int palette_size, bool key,
             const uint32_t key_rgb[3])
      : image_(image), color_(color), channels_(channels), stride_(size_t(image->width) * channels),
        palette_(palette), palette_size_(palette_size), key_(key), key_r_(key_rgb[0]), key_g_(key_rgb[1]),
        key_b_(key_rgb[2]), rows_(2 * (stride_ + 1)) {}

  // Takes inflated bytes; false when they are more than the image's rows or a row's filter is unknown.
  bool Take(const uint8_t* data, size_t length) {
    while (length > 0) {
      if (y_ >= image_->height) return false;
      uint8_t* row = rows_.data() + current_ * (stride_ + 1);
      size_t n = std::min(length, stride_ + 1 - filled_);
      std::memcpy(row + filled_, data, n);
      filled_ += n;
      data += n;
      length -= n;
      if (filled_ == stride_ + 1 && !Row(row)) return false;
    }
    return true;
  }
  // Whether every row came, and no part of another.
  bool complete() const { return y_ == image_->height && filled_ == 0; }

 private:
  bool Row(uint8_t* row) {
    // The previous row, unfiltered; zeros above the first.
    uint8_t* prev = rows_.data() + (current_ ^ 1) * (stride_ + 1) + 1;
    if (y_ == 0) std::memset(prev, 0, stride_);
    if (!Unfilter(row[0], row + 1, prev, stride_, channels_)) return false;
    const uint8_t* s = row + 1;
    uint32_t* out = image_->pixels.data() + size_t(y_) * image_->width;
    int width = image_->width;
    switch (color_) {
      case 0:
        for (int x = 0; x < width; ++x, ++s) out[x] = key_ && s[0] == key_r_ ? 0 : Premultiplied(s[0], s[0], s[0], 255);
        break;
      case 2:
        for (int x = 0; x < width; ++x, s += 3)
          out[x] = key_ && s[0] == key_r_ && s[1] == key_g_ && s[2] == key_b_ ? 0 : Premultiplied(s[0], s[1], s[2], 255);
        break;
      case 3:
        for (int x = 0; x < width; ++x) out[x] = s[x] < palette_size_ ? palette_[s[x]] : 0;
        break;
      case 4:
        for (int x = 0; x < width; ++x, s += 2) out[x] = Premultiplied(s[0], s[0], s[0], s[1]);
        break;
      default:
        for (int x = 0; x < width; ++x, s += 4) out[x] = Premultiplied(s[0], s[1], s[2], s[3]);
        break;
    }
    NoteOpaqueColumns(out, width);
    ++y_;
    current_ ^= 1;
    filled_ = 0;
    return true;
  }

  // The opaque middle of the row, between the parts that are not (a shadow, rounded corners): empty when a
  // pixel that is not opaque lies inside it.
  void NoteOpaqueColumns(const uint32_t* row, int width) {
    int from = 0, to = width;
    while (from < to && (row[from] >> 24) != 255) ++from;
    while (to > from && (row[to - 1] >> 24) != 255) --to;
    for (int x = from; x < to; ++x)
      if ((row[x] >> 24) != 255) from = to = 0;
    image_->opaque_from[y_] = static_cast<uint16_t>(from);
    image_->opaque_to[y_] = static_cast<uint16_t>(to);
  }

  Image* image_;
  int color_, channels_;
  size_t stride_;
  const uint32_t* palette_;
  int palette_size_;
  bool key_;
  uint32_t key_r_, key_g_, key_b_;
  std::vector<uint8_t> rows_;  // two rows with their filter bytes: the one filling and the one before
  int current_ = 0;
  size_t filled_ = 0;
  int y_ = 0;
};

// Inflates a zlib stream into the decoder; true when the stream ended with every row. Raw inflation
// (inflateBack) is used with the stream's two-byte header read here, which keeps the gzip parts of zlib out
// of the DLL; the trailing checksum is not checked (the PNG's own damage shows as a bad stream or a wrong
// length).
bool Inflate(const uint8_t* in, size_t in_size, RowDecoder* rows) {
  if (in_size < 2 || (in[0] & 0x0F) != 8 || (in[0] >> 4) > 7 || ((in[0] << 8) | in[1]) % 31 != 0 || (in[1] & 0x20))
    return false;
  auto no_more_input = [](void*, z_const unsigned char**) -> unsigned { return 0; };
  auto write = [](void* desc, unsigned char* buf, unsigned len) -> int {
    return static_cast<RowDecoder*>(desc)->Take(buf, len) ? 0 : 1;
  };
  std::vector<unsigned char> window(32768);
  z_stream stream = {};
  if (inflateBackInit(&stream, 15, window.data()) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(in + 2);
  stream.avail_in = static_cast<uInt>(in_size - 2);
  int result = inflateBack(&stream, no_more_input, nullptr, write, rows);
  inflateBackEnd(&stream);
  return result == Z_STREAM_END && rows->complete();
}

}  // namespace

std::shared_ptr<Image> DecodeSimplePng(const uint8_t* data, size_t size) {
  if (!data || size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return nullptr;
  uint32_t width = 0, height = 0;
  int color = -1;
  uint32_t palette[256];
  int palette_size = 0;
  bool key = false;
  uint32_t key_r = 0, key_g = 0, key_b = 0;
  std::string compressed;
  bool header = false, end = false;
  for (size_t pos = 8; pos + 12 <= size && !end;) {
    uint32_t length = BigEndian(data + pos);
    if (length > size - pos - 12) return nullptr;
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = data + pos + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13 || header) return nullptr;
      width = BigEndian(body);
      height = BigEndian(body + 4);
      int depth = body[8];
      color = body[9];
      // Only the kinds read here; compression, filter method and interlace must be the plain ones.
      if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return nullptr;
      if (color != 0 && color != 2 && color != 3 && color != 4 && color != 6) return nullptr;
      if (width == 0 || height == 0 || width > 8192 || height > 8192 || uint64_t(width) * height > 16u * 1024 * 1024)
        return nullptr;
      header = true;
    } else if (!header) {
      return nullptr;  // IHDR comes first
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 || length / 3 > 256) return nullptr;
      palette_size = static_cast<int>(length / 3);
      for (int i = 0; i < palette_size; ++i)
        palette[i] = Premultiplied(body[3 * i], body[3 * i + 1], body[3 * i + 2], 255);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (color == 3) {
        for (uint32_t i = 0; i < length && static_cast<int>(i) < palette_size; ++i)
          palette[i] = Premultiplied((palette[i] >> 16) & 0xFF, (palette[i] >> 8) & 0xFF, palette[i] & 0xFF, body[i]);
      } else if (color == 0 && length >= 2) {
        key = true;
        key_r = key_g = key_b = body[1];
      } else if (color == 2 && length >= 6) {
        key = true;
        key_r = body[1];
        key_g = body[3];
        key_b = body[5];
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      compressed.append(reinterpret_cast<const char*>(body), length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      end = true;
    }
    pos += 12 + length;
  }
  if (!header || compressed.empty() || (color == 3 && palette_size == 0)) return nullptr;

  int channels = color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : 4;
  auto image = std::make_shared<Image>();
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(size_t(width) * height);
  image->opaque_from.resize(height);
  image->opaque_to.resize(height);
  const uint32_t key_rgb[3] = {key_r, key_g, key_b};
  RowDecoder rows(image.get(), color, channels, palette, palette_size, key, key_rgb);
  if (!Inflate(reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size(), &rows)) return nullptr;
  return image;
}

bool PngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  if (!data || size <= 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return false;
  *width = BigEndian(data + 16);
  *height = BigEndian(data + 20);
  return true;
}

}  // namespace kzui
