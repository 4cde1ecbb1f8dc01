/*
 * Gathers a message into 64-byte blocks and runs the supplied mixing function on each full one.
 * The bit count doubles as the fill position of the block, and finishing feeds the padding through
 * the same update path as the message.
 */
#include "foundation/md_digest.h"

#include <cstring>

MdContext::MdContext(MdBlockFunction mix) : mix_(mix) {}

void MdContext::MixBlock() {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    // Assembled byte by byte, so the result does not depend on the machine's byte order or
    // alignment.
    words[i] = static_cast<uint32_t>(block_[i * 4]) | static_cast<uint32_t>(block_[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block_[i * 4 + 2]) << 16 | static_cast<uint32_t>(block_[i * 4 + 3]) << 24;
  }
  mix_(state_, words);
}

void MdContext::Update(const void* data, size_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // The block's fill level is derived from the count, so it must be read before the count grows.
  size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
  bitCount_ += static_cast<uint64_t>(length) * 8;
  while (length > 0) {
    size_t take = 64 - used < length ? 64 - used : length;
    std::memcpy(block_ + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used == 64) {
      MixBlock();
      used = 0;
    }
  }
}

void MdContext::Finish(unsigned char digest[16]) {
  unsigned char bits[8];
  // Saved first, because the padding updates below raise bitCount_ too.
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(bitCount_ >> (8 * i));
  // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
  static const unsigned char kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
  // Leaves the block at 56 bytes, so the count fills it exactly: 55 used bytes take 1 of padding,
  // 56 take 64.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(bits, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(state_[i / 4] >> (8 * (i % 4)));
}

void MdDigest(MdBlockFunction mix, const void* data, size_t length, unsigned char digest[16]) {
  MdContext context(mix);
  context.Update(data, length);
  context.Finish(digest);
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
