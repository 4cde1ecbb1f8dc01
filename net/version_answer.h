// The version service's answer to the version query: a "Len:" / "ENC:1" frame around a payload that KzEncodeS.dll
// deciphers into UTF-8 JSON with the package facts.
#pragma once

#include "foundation/json_reader.h"

#include <string>

// The key text that the version service enciphers its answers with (a build setting): 32 lower-case hexadecimal
// characters.
extern const char g_versionAnswerKey[];

// The facts of one version answer, as its JSON gives them.
struct VersionInfoResult {
  int code = 3;  // 1 or 2: the answer is usable
  int size = 0;  // package size in bytes
  std::wstring win;  // minimum Windows version, major.minor
  std::wstring md5;  // the package's MD5 text
  std::wstring url = L"system internal error";  // the package URL, percent-encoded
};

// Fills a VersionInfoResult from the members "code", "win", "size", "md5" and "url" at any depth; a later member
// overwrites an earlier one, every other event is ignored.
class CKZDLVerInforJsonCallBack : public ult::json::json_callback {
 public:
  // Puts result back to code 3 and url "system internal error".
  explicit CKZDLVerInforJsonCallBack(VersionInfoResult* result);
  // "code" and "size" take the member's text read as a decimal integer (leading blanks, an optional sign, the
  // digits up to the first other character; 0 without digits; saturated at the int range), "win", "md5" and "url"
  // take it unchanged; keys compare exactly.
  void on_member(const std::wstring& key, const ult::json::json_value& value) override;

 private:
  VersionInfoResult* m_result;
};

// Reads the frame of body (size bytes followed by one zero byte that is not counted), deciphers the payload
// with KzDecode under g_versionAnswerKey and reads the first L decoded bytes (L from the length field) as JSON
// into *result. False when the body has no length field or marker, L is not positive, nothing follows the
// marker, L exceeds the payload (no decoded text is longer than its enciphered form, so such a field only
// serves to make the buffer huge), the payload could decode to more than the buffer that L sizes holds, a
// buffer cannot be had, or KzDecode fails. The decoded text is read only as far as L says, and a text that is
// not valid UTF-8 reads as empty.
bool DecodeVersionAnswer(const unsigned char* body, int size, VersionInfoResult* result);

// The size of the output buffer for a decoded length L: L padded up to whole 16-byte blocks, always at least one
// byte more than L, plus a terminator, that is 16 * (L div 16 + 1) + 1. A payload that could decode to more than
// this is refused, and KzDecode is still given at least as many bytes as the payload holds (see
// DecodeVersionAnswer).
int VersionOutputSize(int decodedLength);
