// The percent-encoding of the report texts that travel in a URL query.
#pragma once

#include <string>

// Encodes text in place, taken up to its first NUL byte: ASCII letters and digits and ! ' ( ) * - . _ ~ stay,
// every other byte (those from 0x80 up included) becomes "%" and its two upper-case hexadecimal digits. Returns
// the length of the encoded text.
int PercentEncode(std::string& text);
