/*
 * Checks MD5 in both its forms against fixed digests and against each other. The one-call form is
 * tied to known strings first; the piecewise form is then compared with it, so a failure in the
 * first test also casts doubt on the second. Empty input and the text form have tests of their
 * own.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The first n bytes of a fixed pattern, for the lengths around which the padding needs a second block.
std::string PatternBytes(size_t n) {
  std::string bytes(n, '\0');
  // Neighbouring bytes differ, so swapped or skipped bytes change the digest: the pattern begins
  // 11, 48, 85.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return bytes;
}

// The explicit size keeps NUL bytes in the message, which the pattern may contain.
std::string Md5Text(const std::string& bytes) {
  return MD5Buffer(bytes.data(), static_cast<int>(bytes.size())).ToString();
}

TEST(Md5Test, MatchesTheRfc1321Suite) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {PatternBytes(55), "D872AA0473A24DA995CE4AC518ADE767"},
      {PatternBytes(56), "E23567645846677C205DE80F9779081B"},
      {PatternBytes(63), "4775B66278A8FC132FF80923378216CD"},
      {PatternBytes(64), "71E123B70C7AA64826FCFE472694CD1C"},
      {PatternBytes(65), "5949948F26E35203661075214FAA3966"},
  };
  // The length in the failure message tells the pattern cases apart, as their bytes would be
  // unreadable.
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Text(c.input), c.digest) << "length " << c.input.size();
  }
}

TEST(Md5Test, PiecesGiveTheDigestOfTheWholeMessage) {
  // Pieces that end inside a block, on a block's end and across several blocks.
  const std::string message = PatternBytes(1000);
  for (size_t piece : {1u, 7u, 63u, 64u, 65u, 200u, 999u, 1000u}) {
    MD5Context context;
    for (size_t at = 0; at < message.size(); at += piece) {
      // The last piece may be short: pieces of 7 leave 6 bytes at offset 994, and pieces of 999
      // leave a single byte.
      context.Update(message.data() + at, std::min(piece, message.size() - at));
    }
    EXPECT_EQ(Md5Text(message), context.Finish().ToString()) << "pieces of " << piece;
  }
  // A context that took no bytes must still mix one block, made of padding alone.
  MD5Context empty;
  empty.Update(nullptr, 0);
  EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", empty.Finish().ToString());
}

TEST(Md5Test, EmptyInputsGiveTheDigestOfTheEmptyMessage) {
  EXPECT_EQ(MD5Buffer(nullptr, 0).ToString(), "D41D8CD98F00B204E9800998ECF8427E");
  // The pointer is valid here, so the length alone must make the message empty.
  EXPECT_EQ(MD5Buffer("abc", 0).ToString(), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Buffer("abc", -3).ToString(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5Test, TextFormHasTwoUpperCaseDigitsPerByte) {
  // 0x0A, 0x00 and 0x01 show that leading zeros are kept, 0xF0 and 0x0F that the high digit comes
  // first.
  MD5Digest digest = {{0x0A, 0xFF, 0x00, 0x10, 0x9B, 0xC4, 0x01, 0x7E, 0x80, 0x0F, 0xF0, 0xAB, 0xCD, 0xEF, 0x23, 0x45}};
  EXPECT_EQ(digest.ToString(), "0AFF00109BC4017E800FF0ABCDEF2345");
}

}  // namespace
