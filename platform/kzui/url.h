// Resolution of a document's references against its base, as browsers do it but without any escaping or
// case change: "zzz:///insui/" + "images/a.png" gives "zzz:///insui/images/a.png".
#pragma once

#include <string>

namespace kzui {

// A Windows folder or file path (C:\x\ or \\server\share\) as a file:// URL; anything else unchanged.
std::wstring PathToUrl(const std::wstring& base);
// The absolute form of ref against base.
std::wstring CombineUrl(const std::wstring& base, const std::wstring& ref);

}  // namespace kzui
