// The Blowfish block cipher in the form the offer service uses: blocks of two 32-bit halves read little-endian,
// ECB mode, and a key schedule that builds its words with sign-extended key bytes (so the first byte of every four
// is shifted out and the low byte is 0). Blobs enciphered by the service depend on exactly that schedule.
#pragma once

#include <cstdint>

// The offer-list cipher key: 8 printable ASCII characters fixed when the programs are built.
extern const char g_offerListKey[];
constexpr int kOfferListKeyLength = 8;

class CBlowfish {
 public:
  // A blob is at most this long (and a non-zero multiple of 8, so at most 65528 in fact).
  static constexpr int kMaxBlobLength = 65535;

  // Keyed with g_offerListKey.
  CBlowfish();

  // Rebuilds P and S from the initial tables and the key bytes, cycling through them. A null key or a length of 0
  // or less counts as a key of zero bytes.
  void SetKey(const unsigned char* key, int keyLength);

  // Enciphers or deciphers one block given as its two halves, in place.
  void EncryptBlock(uint32_t* left, uint32_t* right) const;
  void DecryptBlock(uint32_t* left, uint32_t* right) const;

  // Deciphers a blob and hands out its framed payload: the first two plaintext bytes give the payload length c
  // (little-endian), the c bytes after them are copied to payload, which must hold blobLength - 2 bytes. Returns 1,
  // or -1 when the blob is null, empty, over kMaxBlobLength, not a multiple of 8, or says c > blobLength - 2
  // (nothing is written to payload then).
  int Decrypt(const unsigned char* blob, int blobLength, unsigned char* payload, unsigned short* payloadLength) const;

 private:
  uint32_t F(uint32_t x) const;
  // The sixteen rounds over the subkeys P[first], P[first + step], ..., then the last two of the eighteen on the
  // halves: deciphering is enciphering with the subkeys in reverse order (first 17, step -1).
  void Rounds(uint32_t* left, uint32_t* right, int first, int step) const;

  uint32_t P[18];
  uint32_t S[4][256];
};
