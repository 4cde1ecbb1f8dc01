// Text from outside (the offer service's names, descriptions and addresses) made safe to place into the page's
// HTML, as element text or as a quoted attribute value.
#pragma once

#include <string>

// text with &, <, >, " and ' written as character references, so that the engine reads back exactly text and
// never markup, an attribute or the end of a quoted value. Everything else is kept as it is.
std::wstring EscapeHtml(const std::wstring& text);
