// What MD4 (RFC 1320) and MD5 (RFC 1321) share: the message is taken in 64-byte blocks of sixteen little-endian
// words, padded with 0x80, zeros and its 64-bit little-endian bit count, into a state of four words that starts at
// the same values and is the digest in little-endian order. Only the function that mixes a block differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Mixes one block, given as its sixteen words, into the state.
using MdBlockFunction = void (*)(uint32_t state[4], const uint32_t words[16]);

// Writes the 16-byte digest of length bytes at data (which may be null when length is 0), mixing each block with
// mix.
void MdDigest(MdBlockFunction mix, const void* data, size_t length, unsigned char digest[16]);

// The 32-character text form of a digest: one upper-case hexadecimal pair per byte, in digest order.
std::string MdDigestText(const unsigned char digest[16]);
