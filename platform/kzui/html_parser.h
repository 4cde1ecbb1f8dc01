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
// "body" children as the markup implies; an empty text gives an empty "html". Elements nested past a sane
// depth become siblings at that depth, so that the recursive passes over the tree stay within a thread's stack.
Element* ParseDocument(const std::wstring& html);
// Parses a fragment and appends its nodes to parent (at index, or at the end when index is past it); answers
// the new element nodes in document order. The fragment nests no deeper into the tree than a document can:
// its elements that would lie below that depth are left out.
void ParseFragment(const std::wstring& html, Element* parent, size_t index, std::vector<Element*>* added);

// Replaces the character references of an attribute value or text.
std::wstring DecodeEntities(const std::wstring& text);

}  // namespace kzui
