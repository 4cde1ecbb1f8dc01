#include "platform/rozizuzu/content_decoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rozizuzu {
namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kRawDeflateWindowBits = -15;

std::string LowerTrimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  std::size_t last = text.find_last_not_of(" \t");
  std::string out = text.substr(first, last - first + 1);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A zlib stream starts with a method byte of deflate (8) and a check value that makes the first two bytes a
// multiple of 31; servers that say "deflate" send either that or a bare deflate stream.
bool HasZlibHeader(const std::string& head) {
  unsigned char cmf = static_cast<unsigned char>(head[0]);
  unsigned char flg = static_cast<unsigned char>(head[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

bool ParseContentCoding(const std::string& header_value, ContentCoding* coding) {
  std::string value = LowerTrimmed(header_value);
  if (value.empty() || value == "identity") {
    *coding = ContentCoding::kIdentity;
  } else if (value == "gzip" || value == "x-gzip") {
    *coding = ContentCoding::kGzip;
  } else if (value == "deflate") {
    *coding = ContentCoding::kDeflate;
  } else {
    return false;
  }
  return true;
}

ContentDecoder::ContentDecoder(ContentCoding coding, std::size_t limit) : coding_(coding), limit_(limit) {
  std::memset(&stream_, 0, sizeof(stream_));
}

ContentDecoder::~ContentDecoder() {
  if (inflating_) inflateEnd(&stream_);
}

bool ContentDecoder::StartInflate(int window_bits) {
  if (inflateInit2(&stream_, window_bits) != Z_OK) return false;
  inflating_ = true;
  return true;
}

bool ContentDecoder::Feed(const char* data, std::size_t size, BodyBuffer* body) {
  if (size == 0) return true;
  if (coding_ == ContentCoding::kIdentity) {
    if (size > limit_ - std::min(limit_, body->size())) return false;
    body->Append(data, size);
    return true;
  }
  if (!inflating_) {
    if (coding_ == ContentCoding::kGzip) {
      if (!StartInflate(kGzipWindowBits)) return false;
    } else {
      deflate_head_.append(data, size);
      if (deflate_head_.size() < 2) return true;
      if (!StartInflate(HasZlibHeader(deflate_head_) ? kZlibWindowBits : kRawDeflateWindowBits)) return false;
      std::string head;
      head.swap(deflate_head_);
      return Inflate(reinterpret_cast<const unsigned char*>(head.data()), head.size(), body);
    }
  }
  return Inflate(reinterpret_cast<const unsigned char*>(data), size, body);
}

bool ContentDecoder::Inflate(const unsigned char* data, std::size_t size, BodyBuffer* body) {
  stream_.next_in = const_cast<unsigned char*>(data);
  stream_.avail_in = static_cast<uInt>(size);
  unsigned char out[64 * 1024];
  // Inflate may hold output back when the output space runs out, so go on while it filled the space.
  do {
    if (ended_) {
      if (stream_.avail_in == 0) break;
      // Gzip allows several members one after the other; a deflate stream has nothing after its end.
      if (coding_ != ContentCoding::kGzip || inflateReset(&stream_) != Z_OK) return false;
      ended_ = false;
    }
    stream_.next_out = out;
    stream_.avail_out = sizeof(out);
    int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && stream_.avail_in == 0) break;  // all taken, nothing held back
    if (result != Z_OK && result != Z_STREAM_END) return false;
    std::size_t produced = sizeof(out) - stream_.avail_out;
    if (produced > limit_ - std::min(limit_, body->size())) return false;
    body->Append(reinterpret_cast<const char*>(out), produced);
    if (result == Z_STREAM_END) ended_ = true;
  } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  return true;
}

bool ContentDecoder::Finished() const {
  if (coding_ == ContentCoding::kIdentity) return true;
  return ended_;
}

}  // namespace rozizuzu
