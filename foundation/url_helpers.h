// Turning a percent-encoded URL into readable text.
#pragma once

#include <string>

// Decodes the escapes of url (WinINet's canonicalisation, decoding only). When the decoded units are bytes they are
// read as UTF-8 if they form valid UTF-8, else in the ANSI code page; a "file://" URL has its backslashes turned
// into slashes on the way. Decoded text with a unit of U+00FF or above is returned as it is. Empty when url is
// empty or cannot be canonicalised.
std::wstring DecodeUrl(const std::wstring& url);
