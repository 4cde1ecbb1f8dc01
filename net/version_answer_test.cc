/*
 * Checks two parts of reading a version answer without any service: how the JSON members land in a
 * VersionInfoResult, and which bodies DecodeVersionAnswer turns away. The JSON tests parse text
 * straight through the callback, so they need no enciphered payload. The frame tests use a payload
 * of plain letters, which is enough because a refused body must yield false before any JSON is
 * read.
 */
#include "net/version_answer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Code and url start with values that the callback's constructor has to overwrite: after "{}" the
// code is 3, not 7.
VersionInfoResult Read(const std::wstring& json) {
  VersionInfoResult result;
  result.code = 7;
  result.url = L"before";
  CKZDLVerInforJsonCallBack callback(&result);
  ult::json::parse(json.c_str(), static_cast<int>(json.size()), &callback);
  return result;
}

TEST(VersionInfoCallbackTest, TakesTheFiveMembersAsTheirText) {
  VersionInfoResult r =
      Read(L"{\"code\":1,\"win\":\"6.1\",\"size\":1234,\"md5\":\"ab12\",\"url\":\"http%3A%2F%2Fh%2Fa\",\"x\":9}");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(L"6.1", r.win);
  EXPECT_EQ(1234, r.size);
  EXPECT_EQ(L"ab12", r.md5);
  EXPECT_EQ(L"http%3A%2F%2Fh%2Fa", r.url);
}

TEST(VersionInfoCallbackTest, ReadsCodeAndSizeAsDecimalText) {
  struct Case {
    const wchar_t* json;
    int code;
    int size;
  } cases[] = {
      {L"{}", 3, 0},                                        // the constructor's code, no size
      {L"{\"code\":\"2\"}", 2, 0},                          // a string holding 2 counts like 2
      {L"{\"code\":true}", 0, 0},                           // a word has no digits
      {L"{\"Code\":1}", 3, 0},                              // keys compare exactly
      {L"{\"a\":{\"b\":[{\"code\":1}]}}", 1, 0},            // at any depth
      {L"{\"code\":1,\"code\":0}", 0, 0},                   // the later member wins
      {L"{\"size\":\"  -42abc\"}", 3, -42},                 // blanks, sign, digits up to the first other
      {L"{\"size\":99999999999}", 3, INT_MAX},              // saturated, not wrapped
      {L"{\"size\":-99999999999}", 3, INT_MIN},
  };
  for (const Case& c : cases) {
    VersionInfoResult r = Read(c.json);
    EXPECT_EQ(c.code, r.code) << c.json;
    EXPECT_EQ(c.size, r.size) << c.json;
  }
  EXPECT_EQ(L"system internal error", Read(L"{\"code\":1}").url);
}

TEST(VersionAnswerTest, OutputBufferIsTheLengthPaddedToBlocksWithATerminator) {
  // The formula L + 17 - L % 16 gives 15 + 17 - 15 = 17, while 16 already fills a block and gets
  // another one: 16 + 17 - 0 = 33.
  EXPECT_EQ(17, VersionOutputSize(15));
  EXPECT_EQ(33, VersionOutputSize(16));
  EXPECT_EQ(33, VersionOutputSize(17));
  EXPECT_EQ(17, VersionOutputSize(1));
}

TEST(VersionAnswerTest, RefusesBodiesWithoutAUsableFrame) {
  const std::string payload(96, 'p');  // not a payload KzDecode accepts either
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"no length field", "Length:5;ENC:1\r\n\r\n" + payload},
      {"blank before the field", " Len:5;ENC:1\r\n\r\n" + payload},
      {"length 0", "Len:0;ENC:1\r\n\r\n" + payload},
      {"negative length", "Len:-3;ENC:1\r\n\r\n" + payload},
      {"no marker", "Len:5;ENC:2\r\n\r\n" + payload},
      {"marker behind a zero byte", std::string("Len:5;\0ENC:1\r\n\r\n", 17) + payload},
      {"nothing after the marker", "Len:5;ENC:1\r\n\r\n"},
      {"length beyond the payload", "Len:97;ENC:1\r\n\r\n" + payload},
      {"huge length", "Len:2147483647;ENC:1\r\n\r\n" + payload},
      {"more blocks than the length accounts for", "Len:5;ENC:1\r\n\r\n" + payload.substr(0, 48)},
      {"payload KzDecode refuses", "Len:5;ENC:1\r\n\r\n" + payload.substr(0, 31)},
  };
  // The last two bodies stop at different checks. With length 5 the buffer is 17 bytes: a payload
  // of 48 leaves 48 - 17 = 31, more than 17, and is refused by size, while 31 leaves 14 and gets
  // as far as KzDecode.
  for (const Case& c : cases) {
    // The added zero byte is not counted in the size passed on; the marker search relies on it to
    // stop.
    std::string body = c.body + '\0';
    VersionInfoResult result;
    EXPECT_FALSE(DecodeVersionAnswer(reinterpret_cast<const unsigned char*>(body.data()),
                                     static_cast<int>(c.body.size()), &result))
        << c.what;
  }
}

}  // namespace
