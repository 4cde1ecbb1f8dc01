/*
 * Builds the encoded text in a second string and swaps it in at the end, so the loop never meets
 * bytes it has already encoded.
 */
#include "net/percent_encode.h"

#include <cstring>

namespace {

bool StaysUnencoded(unsigned char c) {
  // strchr also finds the NUL that ends its list, so NUL has to be excluded first.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("!'()*-._~", c) != nullptr);
}

}  // namespace

int PercentEncode(std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::size_t end = text.find('\0');
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size() && i != end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (StaysUnencoded(c)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0x0F]);
    }
  }
  text.swap(encoded);
  return static_cast<int>(text.size());
}
