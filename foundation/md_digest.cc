#include "foundation/md_digest.h"

#include <cstring>

namespace {

// The working state of one digest; it lives only inside MdDigest.
struct MdContext {
  MdBlockFunction mix;
  uint64_t bitCount;
  uint32_t state[4];
  unsigned char block[64];
};

void MixBlock(MdContext& context) {
  uint32_t words[16];
  const unsigned char* block = context.block;
  for (int i = 0; i < 16; ++i) {
    words[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  context.mix(context.state, words);
}

void Update(MdContext& context, const unsigned char* data, size_t length) {
  size_t used = static_cast<size_t>((context.bitCount / 8) % 64);
  context.bitCount += static_cast<uint64_t>(length) * 8;
  while (length > 0) {
    size_t take = 64 - used < length ? 64 - used : length;
    std::memcpy(context.block + used, data, take);
    used += take;
    data += take;
    length -= take;
    if (used == 64) {
      MixBlock(context);
      used = 0;
    }
  }
}

}  // namespace

void MdDigest(MdBlockFunction mix, const void* data, size_t length, unsigned char digest[16]) {
  MdContext context = {mix, 0, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}, {}};
  if (length > 0) Update(context, static_cast<const unsigned char*>(data), length);
  unsigned char bits[8];
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(context.bitCount >> (8 * i));
  // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
  static const unsigned char kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((context.bitCount / 8) % 64);
  Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  Update(context, bits, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(context.state[i / 4] >> (8 * (i % 4)));
}

std::string MdDigestText(const unsigned char digest[16]) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = kDigits[digest[i] >> 4];
    text[i * 2 + 1] = kDigits[digest[i] & 0x0F];
  }
  return text;
}
