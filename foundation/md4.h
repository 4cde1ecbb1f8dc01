// MD4 (RFC 1320) of a byte buffer in its text form.
#pragma once

#include <string>

// Replaces out with the 32-character upper-case hexadecimal MD4 digest of length bytes at data (a null data counts
// as the empty message).
void MD4HexString(const void* data, unsigned length, std::string& out);
