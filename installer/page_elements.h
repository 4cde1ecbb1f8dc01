// Small reads and writes of the install page's elements, shared by the page writers and the element handlers.
// Every element is found from a start element and may be missing: a null element makes a write do nothing and a
// read give its empty answer. Handles are borrowed from the document; they are not kept past the call that
// found them.
#pragma once

#include <string>

#include "platform/kzui/htmlayout.h"

// The first descendant of start, in document order, whose attribute id is exactly id; null when there is none
// or start is null.
HELEMENT FindElementById(HELEMENT start, const wchar_t* id);
// The first descendant of start that the CSS selector selects; null when there is none or start is null.
HELEMENT FindFirstElement(HELEMENT start, const char* selector);

// The attribute's text; empty when the element or the attribute is missing.
std::wstring GetElementAttribute(HELEMENT element, const char* name);
// Whether the attribute is present (also with an empty value).
bool HasElementAttribute(HELEMENT element, const char* name);
// Sets the attribute, or removes it for a null value.
void SetElementAttribute(HELEMENT element, const char* name, const wchar_t* value);
// The element's text content; empty when it is missing.
std::wstring GetElementText(HELEMENT element);
// Replaces the element's content by plain text.
void SetElementText(HELEMENT element, const std::wstring& text);
// Sets the value of a control (a progress bar's position) to a whole number.
void SetElementValue(HELEMENT element, int value);
// The download's percent on the installer's pages: the text "<percent>%" in the element download_rate and the
// value of the bar download_progress, both found under start.
void ShowDownloadPercent(HELEMENT start, int percent);

// Whether the element carries the checked state.
bool IsElementChecked(HELEMENT element);
// Sets or clears the checked state (and nothing else) and redraws at once.
void SetElementChecked(HELEMENT element, bool checked);
// The attribute "disabled" removed (enabled) or set to "disabled".
void SetElementEnabled(HELEMENT element, bool enabled);
// Has the engine redraw the element now.
void RedrawElement(HELEMENT element);
