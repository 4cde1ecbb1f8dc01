#include "platform/rozizuzu/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace rozizuzu {
namespace {

std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 29 + 3) & 0xFF);
  return bytes;
}

// Reads the body back from offset in pieces of the given size.
std::string ReadBack(const BodyBuffer& body, std::size_t offset, std::size_t piece) {
  std::string out;
  std::string buffer(piece, '\0');
  for (;;) {
    const std::size_t got = body.Read(offset + out.size(), &buffer[0], piece);
    if (got == 0) return out;
    out.append(buffer, 0, got);
  }
}

TEST(BodyBufferTest, HoldsWhatWasAppendedAcrossItsBlocks) {
  // Bodies that end inside the first block, on a block boundary and after many blocks, appended in pieces of
  // several sizes.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16 * 1024}, std::size_t{3 * 1024 * 1024 + 17}}) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{64 * 1024}, std::size_t{5 * 1024 * 1024}}) {
      const std::string bytes = Pattern(size);
      BodyBuffer body;
      for (std::size_t at = 0; at < size; at += piece) body.Append(bytes.data() + at, std::min(piece, size - at));
      SCOPED_TRACE(std::to_string(size) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(size, body.size());
      EXPECT_EQ(bytes, ReadBack(body, 0, 4096));
      EXPECT_EQ(bytes.substr(size / 3), ReadBack(body, size / 3, 100000));
      char byte = 0;
      EXPECT_EQ(0u, body.Read(size, &byte, 1)) << "nothing at the end";
      EXPECT_EQ(0u, body.Read(size + 5, &byte, 1));
    }
  }
}

TEST(BodyBufferTest, ClearFreesAndStartsAgain) {
  BodyBuffer body;
  body.Append("first body", 10);
  body.Clear();
  EXPECT_EQ(0u, body.size());
  body.Append("next", 4);
  EXPECT_EQ("next", ReadBack(body, 0, 2));
}

}  // namespace
}  // namespace rozizuzu
