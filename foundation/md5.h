// MD5 (RFC 1321) of a byte buffer, and its text form.
#pragma once

#include <string>

struct MD5Digest {
  unsigned char bytes[16];

  // The 32-character text form: one upper-case hexadecimal pair per byte, in digest order.
  std::string ToString() const;
};

// The digest of exactly length bytes at data; a length of 0 (or less, or a null data) gives the digest of the
// empty message.
MD5Digest MD5Buffer(const void* data, int length);
