/*
 * Checks MD4HexString against fixed expected digests, from the empty message up to messages just
 * around the 64-byte block. Results land in a string the caller supplies, so a second test passes
 * one string through two calls.
 */
#include "foundation/md4.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string PatternBytes(size_t n) {
  std::string bytes(n, '\0');
  // The mask keeps each value in one byte: i = 0 gives 11, and i = 7 gives 270, which wraps to 14.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return bytes;
}

TEST(Md4Test, MatchesTheRfc1320Suite) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
      {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
      {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
      {"message digest", "D9130A8164549FE818874806E1C7014B"},
      {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043F8582F241DB351CE627E153E7F0E4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "E33B4DDC9C38F2199C3E7B164FCC0536"},
      {PatternBytes(55), "6CCA0C744E9BC4FA913169558377FBBA"},
      {PatternBytes(56), "D922DB7B12A3E5C5B2BA42888E683018"},
      {PatternBytes(63), "3B957B68471313EFDE691F4A3B052567"},
      {PatternBytes(64), "9F0D5CE97F5342937C8971E6DA28DD46"},
      {PatternBytes(65), "552A1758BFAE36468D7BDDE13F589620"},
  };
  // 55 bytes still leave room for the 0x80 byte and the 8-byte count in one block; 56 do not.
  for (const Case& c : cases) {
    std::string out;
    MD4HexString(c.input.data(), static_cast<unsigned>(c.input.size()), out);
    EXPECT_EQ(out, c.digest) << "length " << c.input.size();
  }
}

TEST(Md4Test, ReplacesWhatTheOutputHeld) {
  // Longer than a digest, so a tail left behind would show.
  std::string out = "an earlier signature that is longer than thirty-two characters";
  MD4HexString("abc", 3, out);
  EXPECT_EQ(out, "A448017AAF21D8525FC10AE87AA6729D");
  MD4HexString(nullptr, 0, out);
  EXPECT_EQ(out, "31D6CFE0D16AE931B73C59D7E0C089C0");
}

}  // namespace
