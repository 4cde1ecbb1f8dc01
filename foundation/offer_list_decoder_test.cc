#include "foundation/offer_list_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "foundation/blowfish.h"
#include "tests/guarded_memory.h"

namespace {

using harbex_test::GuardedMemory;

std::string Compress(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string compressed(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&compressed[0]), &size,
                      reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  compressed.resize(size);
  return compressed;
}

uint32_t ReadLittleEndian(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
  return word;
}

void WriteLittleEndian(uint32_t word, std::string& bytes, size_t at) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(word >> (8 * i));
}

// What the offer service sends: the length field (the payload's length unless given), the payload, zero padding
// to whole blocks, each block enciphered on its own under the built-in key with little-endian halves.
std::string MakeBlob(const std::string& payload, int lengthField = -1) {
  const unsigned length = lengthField < 0 ? static_cast<unsigned>(payload.size()) : static_cast<unsigned>(lengthField);
  std::string blob;
  blob += static_cast<char>(length & 0xFF);
  blob += static_cast<char>(length >> 8);
  blob += payload;
  blob.resize((blob.size() + 7) / 8 * 8, '\0');
  CBlowfish cipher;
  for (size_t at = 0; at < blob.size(); at += 8) {
    uint32_t left = ReadLittleEndian(blob, at), right = ReadLittleEndian(blob, at + 4);
    cipher.EncryptBlock(&left, &right);
    WriteLittleEndian(left, blob, at);
    WriteLittleEndian(right, blob, at + 4);
  }
  return blob;
}

int Decode(const std::string& blob, unsigned char* destination, unsigned int* destinationLength) {
  return DecryptAndUncompress(reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()),
                              destination, destinationLength);
}

// Runs of m equal bytes from a fixed pseudo-random sequence: the larger m, the better the text compresses.
std::string RunsText(int runs, int m) {
  std::string text;
  unsigned seed = 99;
  for (int i = 0; i < runs; ++i) {
    seed = seed * 1103515245u + 12345u;
    text.append(m, static_cast<char>(seed >> 16));
  }
  return text;
}

const char kOfferList[] =
    "[Soft]\r\nCount=2\r\n[Soft0]\r\nId=101\r\nName=Example Offer\r\nUrl=http://127.0.0.1:18085/offer0.exe\r\n"
    "[Soft1]\r\nId=102\r\nName=\xE7\xA4\xBA\xE4\xBE\x8B\r\nUrl=http://127.0.0.1:18085/offer1.exe\r\n";

TEST(OfferListDecoderTest, AsksForTheSizeThenCopiesTheText) {
  const std::string text = kOfferList;
  const std::string blob = MakeBlob(Compress(text));

  unsigned int size = 12345;
  ASSERT_EQ(Decode(blob, nullptr, &size), Z_BUF_ERROR);
  ASSERT_EQ(size, text.size());

  std::vector<unsigned char> exact(size);
  ASSERT_EQ(Decode(blob, exact.data(), &size), Z_OK);
  EXPECT_EQ(std::string(exact.begin(), exact.end()), text);

  unsigned int shortLength = static_cast<unsigned int>(text.size() - 1);
  std::vector<unsigned char> tooShort(shortLength, 0xEE);
  EXPECT_EQ(Decode(blob, tooShort.data(), &shortLength), Z_BUF_ERROR);
  EXPECT_EQ(shortLength, text.size());
  EXPECT_EQ(tooShort[0], 0xEE);  // nothing is copied into a buffer that is too short

  unsigned int largeLength = 4096;
  std::vector<unsigned char> large(largeLength);
  EXPECT_EQ(Decode(blob, large.data(), &largeLength), Z_OK);
  EXPECT_EQ(largeLength, text.size());
  EXPECT_EQ(std::string(large.begin(), large.begin() + largeLength), text);
}

TEST(OfferListDecoderTest, RejectsMalformedBlobs) {
  const std::string payload = Compress(kOfferList);
  struct Case {
    const char* what;
    std::string blob;
    int result;
  } cases[] = {
      {"empty", std::string(), -1},
      {"12 bytes", std::string(12, 'x'), -1},
      {"65536 bytes", MakeBlob(std::string(65534, 'x')), -1},
      {"65544 bytes", MakeBlob(std::string(65542, 'x')), -1},
      {"length field beyond the blob", MakeBlob("abcde", 7), -1},
      {"length field of zero", MakeBlob(payload, 0), Z_BUF_ERROR},
      {"payload that is no zlib stream", MakeBlob("not a zlib stream at all"), Z_DATA_ERROR},
      {"payload cut short", MakeBlob(payload.substr(0, payload.size() - 5)), Z_DATA_ERROR},
  };
  for (const Case& c : cases) {
    unsigned int length = 777;
    unsigned char destination[1024];
    EXPECT_EQ(Decode(c.blob, destination, &length), c.result) << c.what;
    EXPECT_EQ(length, 777u) << c.what;
  }
  unsigned int length = 777;
  EXPECT_EQ(DecryptAndUncompress(nullptr, 8, nullptr, &length), -1);
  EXPECT_EQ(DecryptAndUncompress(reinterpret_cast<const unsigned char*>("12345678"), -8, nullptr, &length), -1);
  EXPECT_EQ(Decode(MakeBlob(payload), nullptr, nullptr), -1);
  EXPECT_EQ(length, 777u);
}

TEST(OfferListDecoderTest, LengthFieldMayReachTheLastByteOfTheBlob) {
  // With c = blob length - 2 the whole blob is payload (here no zlib stream, but read without complaint).
  const std::string blob = MakeBlob(std::string(14, 'z'));
  ASSERT_EQ(blob.size(), 16u);
  unsigned int length = 0;
  EXPECT_EQ(Decode(blob, nullptr, &length), Z_DATA_ERROR);
}

TEST(OfferListDecoderTest, GrowsItsBufferUpTo243TimesThePayload) {
  struct Case {
    const char* what;
    std::string text;
    double minRatio, maxRatio;
    int result;
  } cases[] = {
      {"about 10 times: fits on the third capacity", RunsText(300, 26), 9, 27, Z_OK},
      {"about 90 times: fits on the fifth capacity", RunsText(200, 300), 81, 243, Z_OK},
      {"above 243 times: does not fit", std::string(60000, '\0'), 243, 1e9, Z_BUF_ERROR},
  };
  for (const Case& c : cases) {
    const std::string payload = Compress(c.text);
    const double ratio = static_cast<double>(c.text.size()) / payload.size();
    ASSERT_GT(ratio, c.minRatio) << c.what;
    ASSERT_LE(ratio, c.maxRatio) << c.what;
    std::vector<unsigned char> destination(c.text.size());
    unsigned int length = static_cast<unsigned int>(destination.size());
    EXPECT_EQ(Decode(MakeBlob(payload), destination.data(), &length), c.result) << c.what;
    if (c.result == Z_OK) {
      EXPECT_EQ(std::string(destination.begin(), destination.end()), c.text) << c.what;
    } else {
      EXPECT_EQ(length, c.text.size()) << c.what;  // left unchanged: it was the buffer's own size
    }
  }
}

TEST(OfferListDecoderTest, DecodesTheLargestBlob) {
  // Bytes that barely compress, so that the payload fills a blob of 65528 bytes.
  std::string text = RunsText(65000, 1);
  std::string payload = Compress(text);
  ASSERT_LE(payload.size(), 65526u);
  payload.resize(65526, '\0');  // zlib stops at its end: what follows is ignored
  const std::string blob = MakeBlob(payload);
  ASSERT_EQ(blob.size(), 65528u);
  unsigned int length = 0;
  ASSERT_EQ(Decode(blob, nullptr, &length), Z_BUF_ERROR);
  std::vector<unsigned char> destination(length);
  ASSERT_EQ(Decode(blob, destination.data(), &length), Z_OK);
  EXPECT_EQ(std::string(destination.begin(), destination.end()), text);
}

TEST(OfferListDecoderTest, EqualPlaintextBlocksGiveEqualCipherBlocks) {
  // ECB: every block is enciphered on its own. Six bytes after the length field fill the first block, so that the
  // payload's blocks start at offset 8.
  const std::string first = MakeBlob(std::string("......") + "ABCDEFGH" + "12345678" + "ABCDEFGH");
  const std::string second = MakeBlob(std::string("......") + "ABCDEFGH" + "87654321" + "ABCDEFGH");
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.substr(0, 16), second.substr(0, 16));
  EXPECT_NE(first.substr(16, 8), second.substr(16, 8));
  EXPECT_EQ(first.substr(24, 8), second.substr(24, 8));
  EXPECT_EQ(first.substr(8, 8), first.substr(24, 8));
}

// Random blobs, cut and damaged valid ones, each input right before an inaccessible page and each destination too:
// every call returns, and a successful one wrote no more than it reported.
TEST(OfferListDecoderTest, RandomAndTruncatedBlobsStayInsideTheirBuffers) {
  const std::string valid = MakeBlob(Compress(std::string(kOfferList) + kOfferList));
  std::vector<std::string> inputs;
  for (size_t cut = 0; cut <= valid.size(); ++cut) inputs.push_back(valid.substr(0, cut));
  unsigned seed = 424242;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < 400; ++i) {
    std::string damaged = valid;
    for (int k = 0; k < 1 + static_cast<int>(next() % 3); ++k) damaged[next() % damaged.size()] ^= 1 << (next() % 8);
    inputs.push_back(damaged);
    std::string random((next() % 40) * 8 + (next() % 4 == 0 ? next() % 8 : 0), '\0');
    for (char& c : random) c = static_cast<char>(next());
    inputs.push_back(random);
    // A random payload behind a valid length field.
    std::string payload(next() % 200, '\0');
    for (char& c : payload) c = static_cast<char>(next());
    if (!payload.empty()) payload[0] = 0x78;  // a zlib header byte, to get further into inflation
    inputs.push_back(MakeBlob(payload));
  }

  for (const std::string& input : inputs) {
    GuardedMemory blob(input);
    ASSERT_NE(blob.data(), nullptr);
    unsigned int size = 0;
    int result = DecryptAndUncompress(blob.data(), static_cast<int>(input.size()), nullptr, &size);
    if (result != Z_BUF_ERROR || size == 0) continue;
    GuardedMemory destination(size);
    unsigned int length = size;
    ASSERT_EQ(DecryptAndUncompress(blob.data(), static_cast<int>(input.size()), destination.data(), &length), Z_OK);
    ASSERT_EQ(length, size);
  }
}

}  // namespace
