#include "net/version_answer.h"

#include "build_settings.h"
#include "foundation/text_helpers.h"
#include "platform/kzencodes/kzencodes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

const char g_versionAnswerKey[] = HARBEX_VERSION_ANSWER_KEY;

namespace {

const char kLengthField[] = "Len:";
const char kMarker[] = "ENC:1\r\n\r\n";

// Leading blanks, an optional sign, then digits up to the first other character (0 without digits); saturates
// at the int range.
template <typename Char, typename IsBlank>
int ReadDecimal(const Char* text, const Char* end, IsBlank is_blank) {
  while (text < end && is_blank(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) negative = *text++ == '-';
  long long number = 0;
  while (text < end && *text >= '0' && *text <= '9') {
    number = std::min<long long>(number * 10 + (*text - '0'), static_cast<long long>(INT_MAX) + 1);
    ++text;
  }
  if (negative) number = -number;
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
}

int MemberInteger(const std::wstring& text) {
  return ReadDecimal(text.data(), text.data() + text.size(), [](wchar_t c) { return std::iswspace(c) != 0; });
}

}  // namespace

CKZDLVerInforJsonCallBack::CKZDLVerInforJsonCallBack(VersionInfoResult* result) : m_result(result) {
  m_result->code = 3;
  m_result->url = L"system internal error";
}

void CKZDLVerInforJsonCallBack::on_member(const std::wstring& key, const ult::json::json_value& value) {
  if (key == L"code") {
    m_result->code = MemberInteger(value.text);
  } else if (key == L"size") {
    m_result->size = MemberInteger(value.text);
  } else if (key == L"win") {
    m_result->win = value.text;
  } else if (key == L"md5") {
    m_result->md5 = value.text;
  } else if (key == L"url") {
    m_result->url = value.text;
  }
}

int VersionOutputSize(int decodedLength) { return decodedLength + 17 - decodedLength % 16; }

bool DecodeVersionAnswer(const unsigned char* body, int size, VersionInfoResult* result) {
  const char* text = reinterpret_cast<const char*>(body);
  const int field = static_cast<int>(sizeof(kLengthField) - 1);
  if (size < field || std::memcmp(text, kLengthField, field) != 0) return false;
  const int decodedLength =
      ReadDecimal(text + field, text + size, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  // The body is followed by a zero byte, so the search stops at the body's first zero byte at the latest.
  const char* marker = std::strstr(text, kMarker);
  if (marker == nullptr || decodedLength <= 0) return false;
  const unsigned char* payload = body + (marker - text) + (sizeof(kMarker) - 1);
  const int payloadLength = size - static_cast<int>(payload - body);
  if (payloadLength <= 0 || decodedLength > payloadLength) return false;
  // The buffer that the length field sizes must hold whatever KzDecode may write (the plaintext is at most the
  // payload less an IV and one byte of padding): a payload with more blocks than L accounts for is no answer.
  const int outputSize = VersionOutputSize(decodedLength);
  if (payloadLength - 17 > outputSize) return false;

  std::vector<unsigned char> output;
  try {
    output.assign(std::max(outputSize, payloadLength + 1), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (KzDecode(output.data(), payload, payloadLength, g_versionAnswerKey) == 0) return false;
  output[decodedLength] = 0;
  const std::string decoded(reinterpret_cast<const char*>(output.data()), decodedLength);
  const std::wstring json = IsValidUtf8(decoded) ? Utf8ToWide(decoded) : std::wstring();
  CKZDLVerInforJsonCallBack callback(result);
  ult::json::parse(json.c_str(), static_cast<int>(json.size()), &callback);
  return true;
}
