#include "foundation/blowfish.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected blocks come from a standard Blowfish implementation keyed with the words that the service's schedule
// builds (k1 k2 k3 00 of every four key bytes, bytes of 0x80 and up sign-extended), halves read big-endian there.
TEST(BlowfishTest, EnciphersKnownBlocks) {
  struct Case {
    unsigned char key[8];
    uint32_t left, right, cipherLeft, cipherRight;
  } cases[] = {
      // The published all-zero vector: a zero key builds the same words in either schedule.
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x01234567, 0x89ABCDEF, 0x19F40A0D, 0x847F51C3},
      {{'T', 'v', '8', 'k', 'Q', '2', 'm', 'Z'}, 0x00000000, 0x00000000, 0xF4B91328, 0xC3E45520},
      {{'T', 'v', '8', 'k', 'Q', '2', 'm', 'Z'}, 0x01234567, 0x89ABCDEF, 0x546B5BB4, 0x541BA3BC},
      // Bytes of 0x80 and more set every bit above them before the shift.
      {{0x01, 0x02, 0x03, 0x80, 0xFF, 0x10, 0x7F, 0x81}, 0x00000000, 0x00000000, 0x1A8D0DFC, 0xB5CC7D18},
      {{0x01, 0x02, 0x03, 0x80, 0xFF, 0x10, 0x7F, 0x81}, 0x01234567, 0x89ABCDEF, 0x173FB995, 0xD4C69580},
  };
  for (const Case& c : cases) {
    CBlowfish cipher;
    cipher.SetKey(c.key, 8);
    uint32_t left = c.left, right = c.right;
    cipher.EncryptBlock(&left, &right);
    EXPECT_EQ(left, c.cipherLeft);
    EXPECT_EQ(right, c.cipherRight);
    cipher.DecryptBlock(&left, &right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

TEST(BlowfishTest, DefaultKeyIsTheOfferListKey) {
  CBlowfish builtIn, explicitKey;
  explicitKey.SetKey(reinterpret_cast<const unsigned char*>(g_offerListKey), kOfferListKeyLength);
  uint32_t left = 0x12345678, right = 0x9ABCDEF0, otherLeft = left, otherRight = right;
  builtIn.EncryptBlock(&left, &right);
  explicitKey.EncryptBlock(&otherLeft, &otherRight);
  EXPECT_EQ(left, otherLeft);
  EXPECT_EQ(right, otherRight);
}

TEST(BlowfishTest, DecryptReadsLittleEndianHalvesAndTheFramedPayload) {
  // "hello" framed (05 00, the text, zero padding) and enciphered by a standard implementation, ECB, each 4-byte
  // half byte-swapped before and after.
  const unsigned char blob[16] = {0x3D, 0x8B, 0x91, 0xE9, 0x38, 0xAA, 0x0F, 0xFD,
                                  0x28, 0x13, 0xB9, 0xF4, 0x20, 0x55, 0xE4, 0xC3};
  const unsigned char key[8] = {'T', 'v', '8', 'k', 'Q', '2', 'm', 'Z'};
  CBlowfish cipher;
  cipher.SetKey(key, 8);
  unsigned char payload[16] = {};
  unsigned short payloadLength = 0;
  ASSERT_EQ(cipher.Decrypt(blob, 16, payload, &payloadLength), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), payloadLength), "hello");
}

TEST(BlowfishTest, DecryptRejectsMalformedBlobs) {
  CBlowfish cipher;
  unsigned char blob[24] = {};
  unsigned char payload[24] = {0x55};
  unsigned short payloadLength = 77;
  for (int length : {0, -8, 12, 7}) {
    EXPECT_EQ(cipher.Decrypt(blob, length, payload, &payloadLength), -1) << length;
  }
  EXPECT_EQ(cipher.Decrypt(nullptr, 8, payload, &payloadLength), -1);
  EXPECT_EQ(cipher.Decrypt(blob, 8, nullptr, &payloadLength), -1);
  EXPECT_EQ(cipher.Decrypt(blob, 8, payload, nullptr), -1);
  EXPECT_EQ(payloadLength, 77);
  EXPECT_EQ(payload[0], 0x55);
}

}  // namespace
