/*
 * Turns an enciphered payload back into its plaintext with Windows CNG. KzDecode checks the
 * lengths, parses the key text, decrypts into a private buffer and checks the padding there, and
 * copies to the caller's output only when all of that succeeded. The handle classes release CNG
 * objects on every return path. The key bytes and the decrypted buffer are wiped before the
 * function returns.
 */
#include "platform/kzencodes/kzencodes.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace {

constexpr ULONG kKeyLength = 16;
constexpr ULONG kBlockLength = 16;

bool Succeeded(NTSTATUS status) { return status >= 0; }

class AlgorithmHandle {
 public:
  AlgorithmHandle(const wchar_t* algorithm, ULONG flags) {
    // A failed open is kept as null, which DecryptCbc tests through get() and the destructor
    // skips.
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) handle_ = nullptr;
  }
  ~AlgorithmHandle() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (handle_) BCryptDestroyKey(handle_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// Key material that is wiped when it goes out of scope.
template <size_t N>
struct SecretBytes {
  unsigned char bytes[N] = {};
  // SecureZeroMemory is used because the compiler may drop a plain memset on memory that is about
  // to die.
  ~SecretBytes() { SecureZeroMemory(bytes, sizeof(bytes)); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 key bytes of a text of exactly 32 hexadecimal characters.
bool ParseKeyText(const char* text, unsigned char* key) {
  if (!text) return false;
  for (ULONG i = 0; i < kKeyLength; ++i) {
    int high = HexDigit(text[2 * i]);
    // A text that ends early stops the parse at its terminator: HexDigit gives -1 for it, so
    // nothing behind it is read.
    int low = high < 0 ? -1 : HexDigit(text[2 * i + 1]);
    if (low < 0) return false;
    key[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return text[2 * kKeyLength] == '\0';
}

bool DecryptCbc(const unsigned char* key, const unsigned char* iv, const unsigned char* data, ULONG length,
                unsigned char* plain) {
  AlgorithmHandle algorithm(BCRYPT_AES_ALGORITHM, 0);
  // Declared after the algorithm, so the key is destroyed before the provider closes.
  KeyHandle keyHandle;
  unsigned char chain[kBlockLength];
  std::memcpy(chain, iv, kBlockLength);  // BCryptDecrypt advances the IV it is given
  ULONG written = 0;
  // The order matters: a key takes its chaining mode from the provider when it is generated.
  // Without a padding flag the padding stays in the plaintext, so written must equal length.
  return algorithm.get() &&
         Succeeded(BCryptSetProperty(algorithm.get(), BCRYPT_CHAINING_MODE,
                                     reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                     sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) &&
         Succeeded(BCryptGenerateSymmetricKey(algorithm.get(), keyHandle.out(), nullptr, 0,
                                              const_cast<unsigned char*>(key), kKeyLength, 0)) &&
         Succeeded(BCryptDecrypt(keyHandle.get(), const_cast<unsigned char*>(data), length, nullptr, chain,
                                 kBlockLength, plain, length, &written, 0)) &&
         written == length;
}

// The plaintext length without its PKCS#7 padding, or -1 when the padding is bad.
int UnpaddedLength(const std::vector<unsigned char>& plain) {
  // Needs a non-empty buffer. For 32 bytes ending in fifteen 0x0F the result is 17; a block of
  // sixteen 0x10 alone gives 0, a valid empty plaintext.
  unsigned pad = plain.back();
  if (pad == 0 || pad > kBlockLength) return -1;
  for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
    if (plain[i] != pad) return -1;
  }
  return static_cast<int>(plain.size() - pad);
}

}  // namespace

extern "C" unsigned char __stdcall KzDecode(unsigned char* output, const unsigned char* payload, int payloadLength,
                                            const char* keyText) {
  // Compared as signed, so a negative length is refused before the cast to ULONG below. A payload
  // of 48 bytes leaves 32 of ciphertext.
  if (!output || !payload || payloadLength < static_cast<int>(2 * kBlockLength)) return 0;
  const ULONG cipherLength = static_cast<ULONG>(payloadLength) - kBlockLength;
  if (cipherLength % kBlockLength != 0) return 0;
  SecretBytes<kKeyLength> key;
  if (!ParseKeyText(keyText, key.bytes)) return 0;

  std::vector<unsigned char> plain(cipherLength);
  int length = -1;
  if (DecryptCbc(key.bytes, payload, payload + kBlockLength, cipherLength, plain.data())) {
    length = UnpaddedLength(plain);
  }
  if (length >= 0) std::memcpy(output, plain.data(), static_cast<size_t>(length));
  SecureZeroMemory(plain.data(), plain.size());
  return length >= 0 ? 1 : 0;
}
