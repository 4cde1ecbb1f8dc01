// The escaping that the library applies to every URL before it sends it. It is kept apart from the rest of the
// library so that a caller who signs a URL can sign the very text that goes on the wire.
#pragma once

#include <string>

namespace rozizuzu {

// url with every byte that a request line cannot carry (controls, blanks, bytes from 0x80 up, and " < > \ ^ ` { |
// }) percent-encoded in upper-case hexadecimal; every other byte, "%" included, stays. Applying it again changes
// nothing, so an escaped URL goes on the wire as it is, up to a "#" (the fragment is never sent).
std::string EscapeRequestUrl(const std::string& url);

}  // namespace rozizuzu
