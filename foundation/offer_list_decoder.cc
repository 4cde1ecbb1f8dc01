/*
 * Deciphers a blob into a temporary payload, inflates that into a second temporary buffer and
 * copies the text out once its size is known to fit. The caller's buffer is therefore untouched by
 * a failed attempt.
 */
#include "foundation/offer_list_decoder.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "foundation/blowfish.h"

namespace {

// The inflated text may be this many times the payload at most; the capacity tried grows by three each time.
constexpr unsigned long kGrowth = 3;
constexpr unsigned long kLastGrowthTried = 100;

}  // namespace

int DecryptAndUncompress(const unsigned char* blob, int blobLength, unsigned char* destination,
                         unsigned int* destinationLength) {
  if (destinationLength == nullptr || blobLength <= 0 || blobLength > CBlowfish::kMaxBlobLength) return -1;
  std::unique_ptr<unsigned char[]> payload(new (std::nothrow) unsigned char[blobLength]);
  if (!payload) return -1;
  unsigned short payloadLength = 0;
  {
    CBlowfish cipher;
    if (cipher.Decrypt(blob, blobLength, payload.get(), &payloadLength) != 1) return -1;
  }
  if (payloadLength == 0) return Z_BUF_ERROR;

  std::unique_ptr<unsigned char[]> text;
  uLongf textLength = 0;
  int result = Z_BUF_ERROR;
  // Z_BUF_ERROR alone leads to another try; success or any other error ends the loop.
  for (unsigned long capacity = kGrowth * payloadLength; result == Z_BUF_ERROR; capacity *= kGrowth) {
    text.reset(new (std::nothrow) unsigned char[capacity]);
    if (!text) return Z_MEM_ERROR;
    // uncompress takes the capacity here and replaces it with the text's size, so it is set anew
    // for each try.
    textLength = capacity;
    result = uncompress(text.get(), &textLength, payload.get(), payloadLength);
    // Tested after the try: a 10-byte payload goes on from 810 and stops after 2430.
    if (capacity >= kLastGrowthTried * payloadLength) break;
  }
  if (result != Z_OK) return result;

  if (destination == nullptr || *destinationLength < textLength) {
    *destinationLength = static_cast<unsigned int>(textLength);
    return Z_BUF_ERROR;
  }
  std::memcpy(destination, text.get(), textLength);
  *destinationLength = static_cast<unsigned int>(textLength);
  return Z_OK;
}
