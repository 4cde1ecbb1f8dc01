/*
 * Deciphers length-framed blobs with Blowfish. The constructor runs SetKey, so an object is usable
 * at once, and a later SetKey replaces the whole of P and S. The block methods only read that
 * state and share Rounds, walking P in opposite directions; Decrypt checks a blob, puts it through
 * DecryptBlock eight bytes at a time and unpacks the payload.
 */
#include "foundation/blowfish.h"

#include <cstring>
#include <memory>
#include <new>

#include "build_settings.h"
#include "foundation/blowfish_tables.h"

const char g_offerListKey[] = HARBEX_OFFER_LIST_KEY;
static_assert(sizeof(g_offerListKey) == kOfferListKeyLength + 1, "the offer-list key has 8 characters");

namespace {

uint32_t ReadLittleEndian(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian(uint32_t word, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(word);
  bytes[1] = static_cast<unsigned char>(word >> 8);
  bytes[2] = static_cast<unsigned char>(word >> 16);
  bytes[3] = static_cast<unsigned char>(word >> 24);
}

}  // namespace

CBlowfish::CBlowfish() {
  SetKey(reinterpret_cast<const unsigned char*>(g_offerListKey), kOfferListKeyLength);
}

void CBlowfish::SetKey(const unsigned char* key, int keyLength) {
  std::memcpy(S, blowfish_tables::kInitialS, sizeof(S));
  int next = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t byte = 0;
      if (key != nullptr && keyLength > 0) {
        // Widened with its sign, as the service's schedule does: a byte of 0x80 or more sets every bit above it.
        byte = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[next])));
        next = (next + 1) % keyLength;
      }
      // The shift comes after the byte is merged, so the four bytes 54 76 38 6B give 0x76386B00.
      // With 01 02 03 80 the last byte widens to 0xFFFFFF80, covers the earlier ones and gives
      // 0xFFFF8000.
      word = (word | byte) << 8;
    }
    P[i] = blowfish_tables::kInitialP[i] ^ word;
  }
  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    // Each result feeds the next call, which already uses the subkeys replaced so far; the order
    // of this loop and the one over S is therefore part of the cipher.
    EncryptBlock(&left, &right);
    P[i] = left;
    P[i + 1] = right;
  }
  for (auto& box : S) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(&left, &right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

uint32_t CBlowfish::F(uint32_t x) const {
  return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
}

void CBlowfish::EncryptBlock(uint32_t* left, uint32_t* right) const { Rounds(left, right, 0, 1); }

void CBlowfish::DecryptBlock(uint32_t* left, uint32_t* right) const { Rounds(left, right, 17, -1); }

void CBlowfish::Rounds(uint32_t* left, uint32_t* right, int first, int step) const {
  uint32_t l = *left, r = *right;
  for (int i = 0; i < 16; ++i) {
    l ^= P[first + i * step];
    r ^= F(l);
    uint32_t swap = l;
    l = r;
    r = swap;
  }
  // Undoes the swap of the sixteenth round before the last two subkeys go in: P[16] and P[17] when
  // enciphering, P[1] and P[0] when deciphering.
  uint32_t swap = l;
  l = r;
  r = swap;
  r ^= P[first + 16 * step];
  l ^= P[first + 17 * step];
  *left = l;
  *right = r;
}

int CBlowfish::Decrypt(const unsigned char* blob, int blobLength, unsigned char* payload,
                       unsigned short* payloadLength) const {
  if (blob == nullptr || payload == nullptr || payloadLength == nullptr || blobLength <= 0 ||
      blobLength > kMaxBlobLength || blobLength % 8 != 0) {
    return -1;
  }
  // Working on a copy leaves blob as it was and lets the length be checked before payload is
  // touched.
  std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[blobLength]);
  if (!copy) return -1;
  unsigned char* plain = copy.get();
  std::memcpy(plain, blob, blobLength);
  for (int offset = 0; offset < blobLength; offset += 8) {
    uint32_t left = ReadLittleEndian(plain + offset), right = ReadLittleEndian(plain + offset + 4);
    DecryptBlock(&left, &right);
    WriteLittleEndian(left, plain + offset);
    WriteLittleEndian(right, plain + offset + 4);
  }
  const unsigned length = plain[0] | static_cast<unsigned>(plain[1]) << 8;
  // blobLength is at least 8 here, so the subtraction stays positive; a 16-byte blob can carry 14
  // payload bytes at most.
  if (length > static_cast<unsigned>(blobLength - 2)) return -1;
  std::memcpy(payload, plain + 2, length);
  *payloadLength = static_cast<unsigned short>(length);
  return 1;
}
