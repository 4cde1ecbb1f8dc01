// Test helper: bodies coded the way a server codes them for Content-Encoding, made with zlib.
#pragma once

#include <zlib.h>

#include <string>

namespace rozizuzu_test {

// The text compressed with windowBits as zlib takes them: 15 a zlib stream ("deflate"), 31 a gzip member,
// -15 bare deflate.
inline std::string Compress(const std::string& text, int window_bits) {
  z_stream stream = {};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace rozizuzu_test
