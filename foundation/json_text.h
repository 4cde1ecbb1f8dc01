// Escaping of texts that the reports put between the double quotes of a JSON string.
#pragma once

#include <string>

// text as the contents of a JSON string: the double quote and the backslash get a backslash in front, U+0000 to
// U+001F become \b, \f, \n, \r, \t or \u00XX; every other unit stays as it is, so UTF-8 bytes from 0x80 up and
// UTF-16 units from U+0080 up pass through unchanged.
std::string JsonEscape(const std::string& text);
std::wstring JsonEscape(const std::wstring& text);
