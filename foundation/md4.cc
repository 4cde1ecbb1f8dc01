#include "foundation/md4.h"

#include <cstdint>

#include "foundation/md_digest.h"

namespace {

uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void MixBlock(uint32_t state[4], const uint32_t x[16]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Each round updates a, d, c, b in turn; the word orders and shifts are those of RFC 1320.
  static const int kRound2Order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static const int kShifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
  uint32_t* const words[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 48; ++i) {
    const int round = i / 16, step = i % 16;
    const int target = (4 - step % 4) % 4;
    uint32_t& t = *words[target];
    // The three other words, in the order after t, as the round function takes them.
    const uint32_t u = *words[(target + 1) % 4], v = *words[(target + 2) % 4], w = *words[(target + 3) % 4];
    uint32_t f, k;
    switch (round) {
      case 0: f = (u & v) | (~u & w); k = x[step]; break;
      case 1: f = (u & v) | (u & w) | (v & w); k = x[kRound2Order[step]] + 0x5A827999; break;
      default: f = u ^ v ^ w; k = x[kRound3Order[step]] + 0x6ED9EBA1; break;
    }
    t = RotateLeft(t + f + k, kShifts[round][step % 4]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD4HexString(const void* data, unsigned length, std::string& out) {
  unsigned char digest[16];
  MdDigest(MixBlock, data, data != nullptr ? length : 0, digest);
  out = MdDigestText(digest);
}
