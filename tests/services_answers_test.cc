// The answers of the local offer and version services read with the installer's own decoders: the offer list
// with DecryptAndUncompress, the version answer with KzDecode, both under the build's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "build_settings.h"
#include "foundation/offer_list_decoder.h"
#include "platform/kzencodes/kzencodes.h"
#include "tests/services_client.h"

namespace {

using harbex_test::ControlService;
using harbex_test::GetFromService;

// The offer-list text of a blob, or "(decode failed: <result>)".
std::string DecodeOfferList(const std::string& blob) {
  // The first call passes no output buffer: -5 is the expected result, with the needed room in
  // size, and anything else ends the decoding. The second call fills a string of that size and
  // must return 0.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  unsigned int size = 0;
  int result = DecryptAndUncompress(bytes, static_cast<int>(blob.size()), nullptr, &size);
  if (result != -5) return "(decode failed: " + std::to_string(result) + ")";
  std::string text(size, '\0');
  result = DecryptAndUncompress(bytes, static_cast<int>(blob.size()), reinterpret_cast<unsigned char*>(&text[0]),
                                &size);
  return result == 0 ? text : "(decode failed: " + std::to_string(result) + ")";
}

// length counts the decoded text, while payload is still enciphered, so the two sizes need not
// agree.
struct VersionAnswer {
  int length = 0;       // the number after "Len:"
  std::string payload;  // everything after the marker
};

// Returns false and leaves *answer as it was unless the body starts with "Len:" and holds the
// marker. atoi stops at the first character that is not a digit, so "Len:120\r\n" gives 120. The
// payload is cut out by position, as enciphered bytes may include nulls.
bool ParseVersionAnswer(const std::string& body, VersionAnswer* answer) {
  static const std::string kMarker = "ENC:1\r\n\r\n";
  size_t marker = body.find(kMarker);
  if (body.compare(0, 4, "Len:") != 0 || marker == std::string::npos) return false;
  answer->length = std::atoi(body.c_str() + 4);
  answer->payload = body.substr(marker + kMarker.size());
  return true;
}

// KzDecode into a buffer sized as its contract asks: the decoded text of the announced length, or "(refused)".
std::string Decode(const VersionAnswer& answer, const char* keyText) {
  // The room is the text padded to the next full 16-byte block, plus one byte: length 20 gives 20
  // + 17 - 4 = 33, and length 32 gives 49, since a text of whole blocks gains a further block of
  // padding. A larger payload raises the room to its own size.
  size_t room = std::max<size_t>(answer.length + 17 - answer.length % 16, answer.payload.size());
  std::vector<unsigned char> output(room, 0);
  if (!KzDecode(output.data(), reinterpret_cast<const unsigned char*>(answer.payload.data()),
                static_cast<int>(answer.payload.size()), keyText)) {
    return "(refused)";
  }
  return std::string(output.begin(), output.begin() + answer.length);
}

// Resets the services before each test, so that rules and files left by an earlier one do not
// shape its answers. A failed reset is fatal in SetUp, and the test body does not run.
class ServicesAnswers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/reset", "{}")); }
};

TEST_F(ServicesAnswers, OfferListOfBothEditionsDecodesWithTheInstallersKey) {
  const std::string downloadUrl = std::string("DownloadUrl=http://") + HARBEX_DOWNLOAD_HOST + "/offers/notes_setup.exe";
  for (const char* host : {HARBEX_OFFER_HOST, HARBEX_OFFER_HOST_CN}) {
    // Names the host in a failure message, as both passes run the same checks.
    SCOPED_TRACE(host);
    std::string blob;
    ASSERT_EQ(GetFromService(host, "/gl?l=en&p=demo&c=en", "", &blob), 200);
    std::string text = DecodeOfferList(blob);
    EXPECT_NE(text.find("QueueCount=2"), std::string::npos) << text;
    EXPECT_NE(text.find(downloadUrl), std::string::npos) << text;
  }
}

TEST_F(ServicesAnswers, OfferListFromControlKeepsItsUtf8) {
  // The doubled backslashes leave \n escapes in the JSON text, which must come back as real line
  // feeds, while the accented letter is sent as its two raw UTF-8 bytes.
  const std::string ini = "[KzSoftBindList]\\nQueueCount=1\\n[Queue1_1]\\nName=Caf\xc3\xa9\\n";
  ASSERT_TRUE(ControlService(HARBEX_OFFER_HOST, "/_control", R"({"path": "/gl", "offers_ini": ")" + ini + "\"}"));
  std::string blob;
  ASSERT_EQ(GetFromService(HARBEX_OFFER_HOST, "/gl?l=en&p=demo&c=en", "", &blob), 200);
  EXPECT_EQ(DecodeOfferList(blob), "[KzSoftBindList]\nQueueCount=1\n[Queue1_1]\nName=Caf\xc3\xa9\n");
}

TEST_F(ServicesAnswers, VersionAnswerDecodesWithKzDecodeUnderTheBuildKey) {
  std::string put;
  ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/file",
                             R"({"path": "/kz_setup.exe", "generate": {"size": 65536, "seed": 2}})", &put));
  // The control answer has a space after the colon; the search text is 8 characters long, and an
  // MD5 in hex is 32.
  size_t md5At = put.find("\"md5\": \"");
  ASSERT_NE(md5At, std::string::npos) << put;
  const std::string md5 = put.substr(md5At + 8, 32);

  std::string first, second;
  ASSERT_EQ(GetFromService(HARBEX_VERSION_HOST, "/online_install/?l=en&pn=demo&c=en&pd=kz4-pc", "", &first), 200);
  ASSERT_EQ(GetFromService(HARBEX_VERSION_HOST, "/online_install/?l=en&pn=demo&c=en&pd=kz4-pc", "", &second), 200);
  VersionAnswer a, b;
  ASSERT_TRUE(ParseVersionAnswer(first, &a));
  ASSERT_TRUE(ParseVersionAnswer(second, &b));
  EXPECT_NE(a.payload, b.payload) << "each answer has an IV of its own";

  std::string text = Decode(a, HARBEX_VERSION_ANSWER_KEY);
  // The payloads differ by their IVs, but the text under them must be the same.
  EXPECT_EQ(text, Decode(b, HARBEX_VERSION_ANSWER_KEY));
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  // Unlike the control answer, this JSON has no space after its colons.
  EXPECT_NE(text.find("\"code\":1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"size\":65536"), std::string::npos) << text;
  EXPECT_NE(text.find("\"md5\":\"" + md5 + "\""), std::string::npos) << text;
  std::string url = std::string("http%3A%2F%2F") + HARBEX_DOWNLOAD_HOST + "%2Fkz_setup.exe";
  // The scheme's colon is already escaped, so the first one left is that before the port:
  // host:8080 becomes host%3A8080.
  url.replace(url.find(':'), 1, "%3A");
  EXPECT_NE(text.find("\"url\":\"" + url + "\""), std::string::npos) << text;
}

// The rule gives the service a key that must differ from the build's, so KzDecode has to return
// false instead of handing back garbled text.
TEST_F(ServicesAnswers, VersionAnswerUnderAnotherKeyIsRefused) {
  // A fixed IV: with a random one, about one answer in 256 would decipher to valid padding under the wrong key.
  ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control",
                             R"({"path": "/online_install/", "key": "ffeeddccbbaa99887766554433221100",)"
                             R"( "iv": "000102030405060708090a0b0c0d0e0f"})"));
  std::string body;
  ASSERT_EQ(GetFromService(HARBEX_VERSION_HOST, "/online_install/", "", &body), 200);
  VersionAnswer answer;
  ASSERT_TRUE(ParseVersionAnswer(body, &answer));
  EXPECT_EQ(Decode(answer, HARBEX_VERSION_ANSWER_KEY), "(refused)");
}

}  // namespace
