// A lenient HTML parser: UTF-8 in, a tree of elements out. It accepts what browsers accept from hand-written
// pages: unclosed and stray tags, unquoted attributes, entities, raw-text elements.
#pragma once

#include <string>

#include "platform/kzui/dom.h"

namespace kzui {

// UTF-8 to UTF-16 (invalid sequences become U+FFFD; a leading byte-order mark is dropped).
std::wstring Utf8ToWide(const char* bytes, size_t length);
std::string WideToUtf8(const std::wstring& text);

// Parses a whole document: the result is an "html" element (one reference, the caller's) with "head" and
// "body" children as the markup implies; an empty text gives an empty "html".
Element* ParseDocument(const std::wstring& html);
// Parses a fragment and appends its nodes to parent (at index, or at the end when index is past it); answers
// the new element nodes in document order.
void ParseFragment(const std::wstring& html, Element* parent, size_t index, std::vector<Element*>* added);

// Replaces the character references of an attribute value or text.
std::wstring DecodeEntities(const std::wstring& text);

}  // namespace kzui
