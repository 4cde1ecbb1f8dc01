// Text helpers of the offer downloader. Its blanks are only the six ASCII white-space characters (space and
// U+0009 to U+000D), a narrower class than the installer's trimming uses.
#pragma once

#include <string>

// text without leading and trailing blanks.
std::wstring TrimBothW(const std::wstring& text);
// text without leading blanks.
std::wstring TrimLeftW(const std::wstring& text);

// The part of a name after the last of the ten characters \ / : * ? " < > | and ' (all of it when it holds none),
// without leading blanks: what is left of a server's or a URL's name as a file name inside one folder.
std::wstring LastNameComponent(const std::wstring& name);
