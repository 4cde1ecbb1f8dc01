// MD5 (RFC 1321) of a byte buffer or of a message taken piece by piece, and its text form.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/md_digest.h"

struct MD5Digest {
  unsigned char bytes[16];

  // The 32-character text form: one upper-case hexadecimal pair per byte, in digest order.
  std::string ToString() const;
};

// The digest of exactly length bytes at data; a length of 0 (or less, or a null data) gives the digest of the
// empty message.
MD5Digest MD5Buffer(const void* data, int length);

// The MD5 digest of a message that comes in pieces (a file read a part at a time): Update with each piece in
// order, then Finish once. The digest equals MD5Buffer of the pieces joined.
class MD5Context {
 public:
  MD5Context();
  // Takes the next length bytes (data may be null when length is 0).
  void Update(const void* data, size_t length) { context_.Update(data, length); }
  // The digest of every byte taken; the context is used up.
  MD5Digest Finish();

 private:
  MdContext context_;
};
