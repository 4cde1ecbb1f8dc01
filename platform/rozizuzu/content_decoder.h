// Removes the content coding (gzip or deflate) of a response body as its bytes arrive, and bounds the size of
// the decoded body.
#pragma once

#include <zlib.h>

#include "platform/rozizuzu/body_buffer.h"

#include <cstddef>
#include <string>

namespace rozizuzu {

enum class ContentCoding { kIdentity, kGzip, kDeflate };

// The coding named by a Content-Encoding value (empty or "identity": none; "gzip", "x-gzip"; "deflate"; letter
// case and surrounding blanks ignored). False for any other coding, which the library cannot remove.
bool ParseContentCoding(const std::string& header_value, ContentCoding* coding);

class ContentDecoder {
 public:
  // limit: the largest decoded body accepted.
  ContentDecoder(ContentCoding coding, std::size_t limit);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Appends the decoded form of the next coded bytes to *body. False when the bytes are not a valid stream of
  // the coding, follow the end of a deflate stream, or would take the body beyond the limit.
  bool Feed(const char* data, std::size_t size, BodyBuffer* body);
  // True when the coded stream has ended properly (always for identity): a cut stream is not a whole body.
  bool Finished() const;

 private:
  bool StartInflate(int window_bits);
  bool Inflate(const unsigned char* data, std::size_t size, BodyBuffer* body);

  ContentCoding coding_;
  std::size_t limit_;
  z_stream stream_;
  bool inflating_ = false;   // stream_ is initialised
  bool ended_ = false;       // the (last) coded stream has ended
  std::string deflate_head_; // first bytes of a deflate body until its wrapping (zlib or raw) is known
};

}  // namespace rozizuzu
