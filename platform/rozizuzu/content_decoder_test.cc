/*
 * Checks that coded bodies decode to the original text however they are split, and that damaged,
 * cut or oversized ones are told apart from whole ones. The tests compress text with Compress and
 * run it through Decode, which feeds a fresh ContentDecoder piece by piece. A refusal by Feed and
 * a stream that never ended are separate outcomes, so the tests look at both the return value and
 * the finished flag.
 */
#include "platform/rozizuzu/content_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rozizuzu/test_compress.h"

namespace rozizuzu {
namespace {

using rozizuzu_test::Compress;

// Gives 588,890 bytes, far more than the decoder's 64 KB output array, so inflating it in one
// piece takes several rounds of its loop.
std::string Sample() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the sample body\n";
  return text;
}

// Feeds the coded bytes in pieces of the given size; *body := what was decoded, also when a piece is refused.
bool Decode(ContentCoding coding, const std::string& coded, std::size_t piece, std::size_t limit,
            std::string* body, bool* finished) {
  ContentDecoder decoder(coding, limit);
  BodyBuffer decoded;
  bool fed = true;
  for (std::size_t i = 0; i < coded.size() && fed; i += piece) {
    fed = decoder.Feed(coded.data() + i, std::min(piece, coded.size() - i), &decoded);
  }
  body->assign(decoded.size(), '\0');
  decoded.Read(0, &(*body)[0], body->size());
  // After a refusal *finished keeps the caller's value, so it means something only when Decode
  // returns true.
  if (fed) *finished = decoder.Finished();
  return fed;
}

TEST(ContentCodingTest, NamesTheCodingsItCanRemove) {
  struct Case {
    const char* value;
    bool known;
    ContentCoding coding;
  } cases[] = {
      {"", true, ContentCoding::kIdentity},     {" identity ", true, ContentCoding::kIdentity},
      {"GZip", true, ContentCoding::kGzip},     {"x-gzip", true, ContentCoding::kGzip},
      {"deflate", true, ContentCoding::kDeflate}, {"br", false, ContentCoding::kIdentity},
      {"gzip, br", false, ContentCoding::kIdentity},
  };
  for (const Case& c : cases) {
    ContentCoding coding = ContentCoding::kIdentity;
    // A list such as "gzip, br" is refused as a whole, since the value is compared as one name.
    EXPECT_EQ(c.known, ParseContentCoding(c.value, &coding)) << c.value;
    if (c.known) {
      EXPECT_EQ(c.coding, coding) << c.value;
    }
  }
}

TEST(ContentDecoderTest, RemovesEachCodingWhateverThePieces) {
  const std::string text = Sample();
  struct Case {
    ContentCoding coding;
    // In zlib's convention 15 is a zlib wrapper, 15 + 16 = 31 a gzip one, and -15 a bare deflate
    // stream.
    int window_bits;
  } cases[] = {
      {ContentCoding::kGzip, 31}, {ContentCoding::kDeflate, 15}, {ContentCoding::kDeflate, -15}};
  for (const Case& c : cases) {
    const std::string coded = Compress(text, c.window_bits);
    // With pieces of one byte, the decoder must hold back the first deflate byte until a second
    // one shows which wrapping is used.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, coded.size()}) {
      std::string body;
      bool finished = false;
      ASSERT_TRUE(Decode(c.coding, coded, piece, 1 << 24, &body, &finished)) << c.window_bits << " " << piece;
      EXPECT_TRUE(finished);
      EXPECT_EQ(text, body) << c.window_bits << " " << piece;
    }
  }
}

TEST(ContentDecoderTest, AcceptsGzipMembersOneAfterTheOther) {
  std::string body;
  bool finished = false;
  // The decoder has to reset its inflate state at the end of the first member and append the
  // second to the same body.
  ASSERT_TRUE(Decode(ContentCoding::kGzip, Compress("first ", 31) + Compress("second", 31), 5, 100, &body,
                     &finished));
  EXPECT_TRUE(finished);
  EXPECT_EQ("first second", body);
}

TEST(ContentDecoderTest, CutOrCorruptStreamsAreNoBody) {
  const std::string coded = Compress(Sample(), 31);
  std::string body;
  bool finished = true;
  // What is left of a cut stream is still valid, so Feed accepts it and only Finished reveals the
  // missing end.
  ASSERT_TRUE(Decode(ContentCoding::kGzip, coded.substr(0, coded.size() / 2), 100, 1 << 24, &body, &finished));
  EXPECT_FALSE(finished);

  std::string corrupt = coded;
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0x55;
  body.clear();
  bool decoded = Decode(ContentCoding::kGzip, corrupt, 100, 1 << 24, &body, &finished);
  // Flipped bits may break the coding itself, fail the checksum or leave the stream without an
  // end, so either sign of failure counts.
  EXPECT_TRUE(!decoded || !finished);

  body.clear();
  EXPECT_FALSE(Decode(ContentCoding::kGzip, "plain text, not gzip", 100, 1 << 24, &body, &finished));
  body.clear();
  // The zlib stream ends with input left over, which is allowed for gzip members but not for
  // deflate.
  EXPECT_FALSE(Decode(ContentCoding::kDeflate, Compress("x", 15) + "trailing", 100, 1 << 24, &body, &finished));
}

TEST(ContentDecoderTest, RefusesABodyBeyondTheLimit) {
  const std::string text(100000, 'z');  // compresses to a few hundred bytes
  std::string body;
  bool finished = false;
  // A body of exactly the limit is accepted; one byte less of limit, below, refuses it.
  EXPECT_TRUE(Decode(ContentCoding::kGzip, Compress(text, 31), 64, text.size(), &body, &finished));
  EXPECT_TRUE(finished);
  body.clear();
  EXPECT_FALSE(Decode(ContentCoding::kGzip, Compress(text, 31), 64, text.size() - 1, &body, &finished));
  // Output that would pass the limit is dropped before it is appended, so the body never exceeds
  // 99,999 bytes.
  EXPECT_LT(body.size(), text.size());
  body.clear();
  // After 99 pieces the body holds 99,000 bytes; the last 1000 exceed the 999 still allowed.
  EXPECT_FALSE(Decode(ContentCoding::kIdentity, text, 1000, text.size() - 1, &body, &finished));
}

}  // namespace
}  // namespace rozizuzu
