/*
 * Reads header values straight from the raw text of an HTTP head, one line at a time.
 * AnnouncedLength takes its text from FindResponseHeader and parses the digits itself, so a sign
 * or a letter counts as no length.
 */
#include "platform/rozizuzu/response_headers.h"

#include <cctype>

namespace rozizuzu {
namespace {

// The caller must make sure that a holds b.size() characters from a_pos on. The casts keep bytes
// from 0x80 up out of tolower as negative values, which would be undefined.
bool SameLetters(const std::string& a, std::size_t a_pos, const std::string& b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[a_pos + i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FindResponseHeader(const std::string& raw_headers, const std::string& name, std::string* value) {
  if (name.empty()) return false;
  std::size_t line = raw_headers.find('\n');  // skip the status line
  while (line != std::string::npos) {
    std::size_t start = line + 1;
    std::size_t end = raw_headers.find('\n', start);
    std::size_t stop = end == std::string::npos ? raw_headers.size() : end;
    if (stop > start && raw_headers[stop - 1] == '\r') --stop;
    // The strict comparison leaves room for the colon, so neither the index nor SameLetters leaves
    // the line.
    if (stop - start > name.size() && raw_headers[start + name.size()] == ':' &&
        SameLetters(raw_headers, start, name)) {
      std::size_t first = start + name.size() + 1;
      while (first < stop && (raw_headers[first] == ' ' || raw_headers[first] == '\t')) ++first;
      std::size_t last = stop;
      while (last > first && (raw_headers[last - 1] == ' ' || raw_headers[last - 1] == '\t')) --last;
      value->assign(raw_headers, first, last - first);
      return true;
    }
    line = end;
  }
  return false;
}

long long AnnouncedLength(const std::string& raw_headers, long long limit) {
  std::string text;
  if (!FindResponseHeader(raw_headers, "Content-Length", &text) || text.empty()) return 0;
  long long length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    length = length * 10 + (c - '0');
    // Tested after each digit, so length cannot overflow.
    if (length > limit) return -1;
  }
  return length;
}

}  // namespace rozizuzu
