// Replacement of the $KEY$ tokens of the pages by the texts of the language file.
#pragma once

#include <string>

// Answers the text for one token (dollar signs included) in `result`: true when it takes the token's place.
using ExpandKeyCallback = bool (*)(const std::string& token, std::string& result, void* context);

// Copies `text` into `output` (cleared first), handing every token to `callback`. A token is a dollar sign, a
// key without dollar signs or line feeds, and a dollar sign; a dollar sign with no partner on its line stays as
// it is, and a closing dollar sign never opens the next token.
void ExpandKeys(const std::string& text, std::string& output, ExpandKeyCallback callback, void* context);

// The text of one wide token: the licence file's text (double quotes as "&quot;") for "LicenseContent" in any
// letter case, else the first non-empty value of the key in the sections "kz4-installer", "installer" and
// "online-installer" of the language file (at most 999 characters), else the token itself.
std::wstring ResolvePageKey(const std::wstring& token, const std::wstring& languageIniPath,
                            const std::wstring& licensePath);
