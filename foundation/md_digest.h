// What MD4 (RFC 1320) and MD5 (RFC 1321) share: the message is taken in 64-byte blocks of sixteen little-endian
// words, padded with 0x80, zeros and its 64-bit little-endian bit count, into a state of four words that starts at
// the same values and is the digest in little-endian order. Only the function that mixes a block differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Mixes one block, given as its sixteen words, into the state.
using MdBlockFunction = void (*)(uint32_t state[4], const uint32_t words[16]);

// A digest of a message that comes in pieces: Update with each piece in order, then Finish once.
class MdContext {
 public:
  explicit MdContext(MdBlockFunction mix);

  // Takes the next length bytes of the message (data may be null when length is 0).
  void Update(const void* data, size_t length);
  // Pads the message and writes its 16-byte digest; the context is used up.
  void Finish(unsigned char digest[16]);

 private:
  void MixBlock();

  MdBlockFunction mix_;
  uint64_t bitCount_ = 0;
  uint32_t state_[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  unsigned char block_[64] = {};
};

// Writes the 16-byte digest of length bytes at data (which may be null when length is 0), mixing each block with
// mix.
void MdDigest(MdBlockFunction mix, const void* data, size_t length, unsigned char digest[16]);

// The 32-character text form of a digest: one upper-case hexadecimal pair per byte, in digest order.
std::string MdDigestText(const unsigned char digest[16]);
