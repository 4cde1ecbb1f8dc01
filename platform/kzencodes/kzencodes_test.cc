/*
 * Tests KzDecode through the DLL's export, against payloads read from a text file. The file is
 * parsed once, on first use, and the tests fetch its entries by name. Most tests prefill the
 * output with a marker byte, so they can prove both that a refused payload leaves the buffer
 * untouched and that a decoded one writes nothing past its plaintext.
 */
#include "platform/kzencodes/kzencodes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char kKeyText[] = "00112233445566778899aabbccddeeff";
const unsigned char kUnwritten = 0xCC;

// Takes the digits in pairs, so "0aff" gives 0x0A and 0xFF; a single digit left at the end is
// ignored.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The payloads of testdata/payloads.txt (made by make_payloads.py with the service's own encoder), by name.
const std::map<std::string, Bytes>& Payloads() {
  static const std::map<std::string, Bytes> payloads = [] {
    std::map<std::string, Bytes> read;
    std::istringstream lines(
        harbex_test::ReadFileBytes(harbex_test::SourceDir() + L"platform\\kzencodes\\testdata\\payloads.txt"));
    std::string name, hex;
    // Entries are a name and its hex digits separated by whitespace, so the hex may not be empty
    // or the next name would be read in its place. A name starting with '#' makes the rest of that
    // line a comment.
    while (lines >> name) {
      if (name[0] == '#') {
        std::getline(lines, hex);
        continue;
      }
      lines >> hex;
      read[name] = FromHex(hex);
    }
    return read;
  }();
  return payloads;
}

const Bytes& Payload(const std::string& name) {
  static const Bytes none;
  auto found = Payloads().find(name);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. An unknown name fails the test and yields an empty payload.
  EXPECT_NE(found, Payloads().end()) << name;
  return found == Payloads().end() ? none : found->second;
}

// The plaintext of the length cases, as make_payloads.py builds it.
Bytes Plaintext(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return bytes;
}

// Runs KzDecode into a buffer of payload length bytes prefilled with a marker; the buffer comes back in *output.
unsigned char Decode(const Bytes& payload, const char* keyText, Bytes* output, int length = -1) {
  // The extra byte keeps the buffer non-empty even for an empty payload.
  output->assign(payload.size() + 1, kUnwritten);
  return KzDecode(output->data(), payload.empty() ? nullptr : payload.data(),
                  length < 0 ? static_cast<int>(payload.size()) : length, keyText);
}

bool Unwritten(const Bytes& output) {
  for (unsigned char b : output) {
    if (b != kUnwritten) return false;
  }
  return true;
}

TEST(KzDecode, ExportedUndecorated) {
  HMODULE module = LoadLibraryW(L"KzEncodeS.dll");
  ASSERT_NE(module, nullptr);
  // GetProcAddress finds only the exact name, so a decorated export would give null here instead
  // of the address the test is linked to.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "KzDecode")), reinterpret_cast<void*>(&KzDecode));
  FreeLibrary(module);
}

TEST(KzDecode, DecodesEveryPlaintextLengthAndWritesNothingBeyondIt) {
  // The lengths surround the block boundary. Lengths 0 and 16 gain a whole block of padding: 16
  // bytes of plaintext become 32 of ciphertext.
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(length);
    Bytes output;
    ASSERT_EQ(Decode(Payload("length_" + std::to_string(length)), kKeyText, &output), 1);
    Bytes expected = Plaintext(length);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin()));
    EXPECT_TRUE(Unwritten(Bytes(output.begin() + length, output.end())));
  }
}

TEST(KzDecode, DecodesAVersionAnswerIntoTheBufferTheInstallerSizesFromTheLength) {
  const Bytes& payload = Payload("json");
  Bytes text = Payload("json_text");
  size_t length = text.size();
  // The installer's buffer: room for the length padded to whole blocks, plus one byte.
  Bytes output(length + 17 - length % 16, 0);
  ASSERT_LE(output.size(), payload.size());
  ASSERT_EQ(KzDecode(output.data(), payload.data(), static_cast<int>(payload.size()), kKeyText), 1);
  EXPECT_EQ(std::string(output.begin(), output.begin() + length), std::string(text.begin(), text.end()));
  EXPECT_EQ(output[length], 0);
}

TEST(KzDecode, KeyTextMustBe32HexCharacters) {
  const Bytes& payload = Payload("length_17");
  Bytes output;
  EXPECT_EQ(Decode(payload, "00112233445566778899AABBCCDDEEFF", &output), 1) << "upper case is hexadecimal too";
  const char* bad[] = {
      nullptr,
      "",
      "00112233445566778899aabbccddeef",    // 31 characters
      "00112233445566778899aabbccddeeff0",  // 33 characters
      "00112233445566778899aabbccddeefg",   // not hexadecimal
      "0011223344556677 899aabbccddeeff",   // a blank
      "0x112233445566778899aabbccddeeff",
  };
  // The 31-character text fails on its last digit pair, the 33-character one only at the
  // terminator check after all 16 bytes are parsed.
  for (const char* key : bad) {
    SCOPED_TRACE(key ? key : "(null)");
    EXPECT_EQ(Decode(payload, key, &output), 0);
    EXPECT_TRUE(Unwritten(output));
  }
}

TEST(KzDecode, AnotherKeyIsRefused) {
  Bytes output;
  // Only the last key byte differs, 0xFE instead of 0xFF. The key text is well formed, so the
  // refusal has to come from the padding check.
  EXPECT_EQ(Decode(Payload("json"), "00112233445566778899aabbccddeefe", &output), 0);
  EXPECT_TRUE(Unwritten(output));
}

TEST(KzDecode, PayloadMustBeIvAndWholeBlocks) {
  const Bytes& payload = Payload("length_17");  // 16 + 32 bytes
  ASSERT_EQ(payload.size(), 48u);
  Bytes output;
  for (int length : {-1000, 0, 1, 16, 31, 33, 47}) {
    SCOPED_TRACE(length);
    // KzDecode is called directly because Decode replaces a negative length with the payload's
    // size, so -1000 would be passed as 48.
    output.assign(payload.size(), kUnwritten);
    EXPECT_EQ(KzDecode(output.data(), payload.data(), length, kKeyText), 0);
    EXPECT_TRUE(Unwritten(output));
  }
  Bytes longer = payload;
  // A further whole block passes the length checks, so this payload gets as far as decryption and
  // is refused by its padding.
  longer.resize(payload.size() + 16, 0);
  EXPECT_EQ(Decode(longer, kKeyText, &output), 0);
  EXPECT_EQ(KzDecode(output.data(), nullptr, 48, kKeyText), 0);
  EXPECT_EQ(KzDecode(nullptr, payload.data(), 48, kKeyText), 0);
}

TEST(KzDecode, BadPaddingIsRefused) {
  for (const char* name : {"pad_zero", "pad_seventeen", "pad_mixed"}) {
    SCOPED_TRACE(name);
    Bytes output;
    EXPECT_EQ(Decode(Payload(name), kKeyText, &output), 0);
    // The padding is checked before anything is copied, so not even the bytes ahead of it may
    // reach the output.
    EXPECT_TRUE(Unwritten(output));
  }
}

TEST(KzDecode, ChangedLastBlockBreaksThePadding) {
  const Bytes& payload = Payload("json");
  // The first and the last byte of the final ciphertext block. One flipped bit there garbles all
  // 16 bytes the block decrypts to, padding included; key and payload are fixed, so the outcome is
  // the same on every run.
  for (size_t at : {payload.size() - 16, payload.size() - 1}) {
    SCOPED_TRACE(at);
    Bytes changed = payload;
    changed[at] ^= 0x01;
    Bytes output;
    EXPECT_EQ(Decode(changed, kKeyText, &output), 0);
    EXPECT_TRUE(Unwritten(output));
  }
}

}  // namespace
