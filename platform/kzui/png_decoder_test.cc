// The engine's own PNG reader: every colour type it reads, every row filter, transparency, and the files it
// must leave to the platform's codecs or refuse.
#include "platform/kzui/png_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The most significant byte comes first, as PNG stores its integers; each char() keeps the low 8
// bits of the shifted value. The damage test also uses this to overwrite fields of a finished
// file.
std::string BigEndian(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The length field counts the data alone, while the checksum covers the type and the data but not
// the length. The type must have at least four characters, since exactly four are read.
std::string Chunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(static_cast<uint32_t>(crc));
}

// The order of the comparisons settles ties: left, then above, then upper left. For a = 10, b =
// 12, c = 9, p is 13 and the distances are 3, 1 and 4, so b is chosen.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG of the samples (rows of width * channels bytes), each row filtered with filters[y % size], the
// compressed stream split over two IDAT chunks.
std::string Png(int width, int height, int color, int depth, int interlace, const std::vector<uint8_t>& samples,
                const std::vector<int>& filters, const std::string& extra_chunks = "") {
  int channels = color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : 4;
  // The division rounds down, so width * channels * depth must be a multiple of 8: the one-bit
  // case uses a width of 8, which gives a stride of 1.
  size_t stride = static_cast<size_t>(width) * channels * depth / 8;
  // Filters look back whole bytes. With one channel of one bit the division gives 0, which is
  // raised to 1.
  int bpp = std::max(1, channels * depth / 8);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    int f = filters[y % filters.size()];
    raw += static_cast<char>(f);
    const uint8_t* row = samples.data() + y * stride;
    const uint8_t* prev = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // Predictors use the unfiltered neighbours, and those left of or above the image count as 0.
      int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0, b = prev ? prev[i] : 0;
      int c = prev && i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
      // An unknown filter number predicts 0, so its row is stored plain and only the filter byte
      // is wrong; the damage test relies on this with filter 5.
      int predictor = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? Paeth(a, b, c) : 0;
      // The difference wraps modulo 256: a sample of 3 with a predictor of 250 is stored as 9, and
      // 9 + 250 = 259 wraps back to 3.
      raw += static_cast<char>(row[i] - predictor);
    }
  }
  std::string z(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf z_size = static_cast<uLongf>(z.size());
  compress(reinterpret_cast<Bytef*>(&z[0]), &z_size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  // The buffer had the worst-case size; without this cut its unused tail would end up in the IDAT
  // chunks.
  z.resize(z_size);
  std::string ihdr = BigEndian(width) + BigEndian(height) +
                     std::string{char(depth), char(color), 0, 0, char(interlace)};
  // The extra chunks go before the image data, where a PNG must have its palette and transparency.
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra_chunks +
         Chunk("IDAT", z.substr(0, z.size() / 2)) + Chunk("IDAT", z.substr(z.size() / 2)) + Chunk("IEND", "");
}

std::shared_ptr<kzui::Image> Decode(const std::string& png) {
  return kzui::DecodeSimplePng(reinterpret_cast<const uint8_t*>(png.data()), png.size());
}

// Adding 127 rounds to the nearest value instead of down, and the decoder has to round alike
// because the pixels are compared exactly. An alpha of 255 leaves the colour as it was.
uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
}

}  // namespace

TEST(PngDecoder, EveryColourTypeAndFilterGivesThePremultipliedPixels) {
  const int w = 7, h = 6;
  // Samples that make every predictor choose differently from pixel to pixel.
  std::vector<uint8_t> rgba(w * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 97 + (i / 5) * 31) % 256);
  // Every third pixel is opaque and the others get varied alphas (37 for pixel 1), so both plain
  // and scaled colours are checked.
  for (size_t p = 0; p < rgba.size() / 4; ++p) rgba[p * 4 + 3] = p % 3 == 0 ? 255 : static_cast<uint8_t>(p * 37 % 256);
  struct Case {
    int color;
    const char* what;
  } cases[] = {{6, "RGBA"}, {2, "RGB"}, {0, "grey"}, {4, "grey and alpha"}};
  for (const Case& c : cases) {
    for (int filter = 0; filter <= 4; ++filter) {
      int channels = c.color == 6 ? 4 : c.color == 2 ? 3 : c.color == 4 ? 2 : 1;
      std::vector<uint8_t> samples;
      std::vector<uint32_t> expected;
      for (int p = 0; p < w * h; ++p) {
        const uint8_t* s = &rgba[p * 4];
        if (c.color == 6) {
          samples.insert(samples.end(), s, s + 4);
          expected.push_back(Premultiplied(s[0], s[1], s[2], s[3]));
        } else if (c.color == 2) {
          samples.insert(samples.end(), s, s + 3);
          expected.push_back(Premultiplied(s[0], s[1], s[2], 255));
        } else if (c.color == 4) {
          samples.push_back(s[0]);
          samples.push_back(s[3]);
          expected.push_back(Premultiplied(s[0], s[0], s[0], s[3]));
        } else {
          samples.push_back(s[1]);
          expected.push_back(Premultiplied(s[1], s[1], s[1], 255));
        }
      }
      ASSERT_EQ(samples.size(), static_cast<size_t>(w * h * channels));
      // The same filter on every row, and all five in turn.
      for (const std::vector<int>& filters : {std::vector<int>{filter}, std::vector<int>{filter, 0, 1, 2, 3, 4}}) {
        // The second list has six entries for six rows, so the first row, which has none above it,
        // meets each filter as the outer loop advances.
        auto image = Decode(Png(w, h, c.color, 8, 0, samples, filters));
        ASSERT_TRUE(image) << c.what << " filter " << filter;
        EXPECT_EQ(w, image->width);
        EXPECT_EQ(h, image->height);
        EXPECT_EQ(expected, image->pixels) << c.what << " filter " << filter;
      }
    }
  }
}

TEST(PngDecoder, TheOpaqueMiddleOfEachRowIsNoted) {
  // Grey with alpha, one row per case: the alphas of its five pixels and the opaque columns noted.
  struct Row {
    uint8_t alpha[5];
    // The range is half open: alphas 0, 255, 255, 255, 40 give 1 to 4, which means columns 1, 2
    // and 3.
    int from, to;  // from == to: none
    const char* what;
  } rows[] = {
      {{0, 255, 255, 255, 40}, 1, 4, "a shadow or a corner on either side"},
      {{255, 255, 255, 255, 255}, 0, 5, "all of it"},
      {{255, 128, 255, 255, 255}, 0, 0, "a hole inside: none"},
      {{0, 0, 0, 0, 0}, 0, 0, "none opaque"},
  };
  std::vector<uint8_t> samples;
  for (const Row& r : rows)
    for (uint8_t a : r.alpha) samples.insert(samples.end(), {90, a});
  auto image = Decode(Png(5, 4, 4, 8, 0, samples, {0, 1, 2, 4}));
  ASSERT_TRUE(image);
  ASSERT_EQ(4u, image->opaque_from.size());
  ASSERT_EQ(4u, image->opaque_to.size());
  for (int y = 0; y < 4; ++y) {
    if (rows[y].from == rows[y].to) {
      // For a row without a usable run only an empty range is required; the exact values are left
      // to the decoder.
      EXPECT_GE(image->opaque_from[y], image->opaque_to[y]) << rows[y].what;
    } else {
      EXPECT_EQ(rows[y].from, image->opaque_from[y]) << rows[y].what;
      EXPECT_EQ(rows[y].to, image->opaque_to[y]) << rows[y].what;
    }
  }
}

TEST(PngDecoder, PalettesAndTransparentColours) {
  // Palette with an alpha for its first two entries (tRNS shorter than the palette).
  std::string plte = std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9);
  std::string trns = std::string("\x80\x00", 2);
  auto palette = Decode(Png(3, 1, 3, 8, 0, {0, 1, 2}, {0}, Chunk("PLTE", plte) + Chunk("tRNS", trns)));
  ASSERT_TRUE(palette);
  // Red with alpha 0x80 is scaled to 0x80, green with alpha 0 becomes all zero, and blue, which
  // has no tRNS entry, stays opaque.
  EXPECT_EQ((std::vector<uint32_t>{0x80800000u, 0x00000000u, 0xFF0000FFu}), palette->pixels);
  // An index past the palette is transparent, not read beyond it.
  auto beyond = Decode(Png(2, 1, 3, 8, 0, {0, 200}, {0}, Chunk("PLTE", plte)));
  ASSERT_TRUE(beyond);
  EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000u, 0u}), beyond->pixels);
  EXPECT_FALSE(Decode(Png(1, 1, 3, 8, 0, {0}, {0}))) << "a palette image without its palette";
  // RGB and grey with a transparent colour.
  auto rgb = Decode(Png(2, 1, 2, 8, 0, {1, 2, 3, 4, 5, 6}, {0}, Chunk("tRNS", std::string("\0\1\0\2\0\3", 6))));
  ASSERT_TRUE(rgb);
  EXPECT_EQ((std::vector<uint32_t>{0u, 0xFF040506u}), rgb->pixels);
  auto grey = Decode(Png(2, 1, 0, 8, 0, {9, 10}, {0}, Chunk("tRNS", std::string("\0\x0A", 2))));
  ASSERT_TRUE(grey);
  EXPECT_EQ((std::vector<uint32_t>{0xFF090909u, 0u}), grey->pixels);
}

TEST(PngDecoder, OtherKindsGoToThePlatformAndDamageIsRefused) {
  std::vector<uint8_t> four(4 * 4 * 4, 0x7F);
  std::string good = Png(4, 4, 6, 8, 0, four, {0});
  // The unchanged file must decode first, or the refusals below would prove nothing.
  ASSERT_TRUE(Decode(good));
  // Offset 16 in the replacements is where the width begins: 8 bytes of signature, 4 of chunk
  // length and 4 of chunk type. The 8 bytes replaced are width and height.
  struct Case {
    std::string png;
    const char* what;
  } cases[] = {
      {Png(4, 4, 6, 16, 0, std::vector<uint8_t>(4 * 4 * 8, 1), {0}), "16 bits per sample"},
      {Png(8, 1, 0, 1, 0, {0xA5}, {0}), "1 bit per sample"},
      {Png(4, 4, 6, 8, 1, four, {0}), "interlaced (the rows are not in order)"},
      {good.substr(0, good.size() - 30), "cut short"},
      {std::string("GIF89a") + good.substr(6), "not a PNG"},
      {Png(4, 4, 6, 8, 0, four, {5}), "an unknown row filter"},
      {Png(4, 3, 6, 8, 0, four, {0}).replace(16, 8, BigEndian(4) + BigEndian(4)), "fewer rows than its header says"},
      {Png(4, 4, 6, 8, 0, four, {0}).replace(16, 8, BigEndian(4) + BigEndian(3)), "more rows than its header says"},
      {Png(4, 4, 6, 8, 0, four, {0}).replace(16, 8, BigEndian(3) + BigEndian(4)), "rows longer than its header says"},
      {Png(4, 4, 6, 8, 0, four, {0}).replace(16, 8, BigEndian(100000) + BigEndian(100000)), "too large"},
      {std::string(), "empty"},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.png)) << c.what;
  // A chunk length past the end of the file is refused, not followed.
  std::string lying = good;
  // The signature (8 bytes) and the whole IHDR chunk (4 + 4 + 13 + 4 = 25) end at 33, where the
  // length of the first IDAT chunk starts.
  lying.replace(33, 4, BigEndian(0x7FFFFFF0));
  EXPECT_FALSE(Decode(lying));
}
