/*
 * Supplies the MD5 mixing of one block and leaves buffering, padding and output order to the
 * shared digest code. The one-call form and the piecewise context both pass the same mixing
 * function there, which is why they agree on equal messages.
 */
#include "foundation/md5.h"

#include <cstdint>

#include "foundation/md_digest.h"

namespace {

// n must stay within 1 to 31, since shifting by 32 is undefined; the table below holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t kSines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Each step replaces one word and shifts the roles of the other three, so 64 steps rewrite every
// word sixteen times.
void MixBlock(uint32_t state[4], const uint32_t x[16]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // 5, 3 and 7 are odd, so each round reads all sixteen words once: here i = 16, 17, 18 read
      // words 1, 6, 11.
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    const uint32_t rotated = b + RotateLeft(a + f + x[k] + kSines[i], kShifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  // Adding to the old state, modulo 2^32, chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

std::string MD5Digest::ToString() const { return MdDigestText(bytes); }

MD5Digest MD5Buffer(const void* data, int length) {
  MD5Digest digest;
  // A negative length must become 0 before the cast, or it would turn into a huge size_t.
  MdDigest(MixBlock, data, data != nullptr && length > 0 ? static_cast<size_t>(length) : 0, digest.bytes);
  return digest;
}

MD5Context::MD5Context() : context_(MixBlock) {}

MD5Digest MD5Context::Finish() {
  MD5Digest digest;
  context_.Finish(digest.bytes);
  return digest;
}
