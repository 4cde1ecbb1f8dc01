/*
 * Wraps HTMLayout's element calls in helpers that tolerate null, so that a lookup can be nested
 * straight into a write, as ShowDownloadPercent does. Both lookups share one callback, which
 * stores the first match in the caller's variable and stops the search. Reads start from a null
 * pointer or zero state and turn a failed engine call into an empty text or false; the results of
 * writes are not checked.
 */
#include "installer/page_elements.h"

namespace {

BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID param) {
  *static_cast<HELEMENT*>(param) = element;
  // TRUE ends the enumeration; after FALSE a later match would overwrite the first one.
  return TRUE;
}

}  // namespace

HELEMENT FindElementById(HELEMENT start, const wchar_t* id) {
  HELEMENT found = nullptr;
  // No tag filter is given, and depth 0 searches the whole subtree instead of a limited number of
  // levels.
  if (start != nullptr && id != nullptr) HTMLayoutVisitElements(start, nullptr, "id", id, &TakeFirst, &found, 0);
  return found;
}

HELEMENT FindFirstElement(HELEMENT start, const char* selector) {
  HELEMENT found = nullptr;
  if (start != nullptr) HTMLayoutSelectElements(start, selector, &TakeFirst, &found);
  return found;
}

std::wstring GetElementAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (element == nullptr || HTMLayoutGetAttributeByName(element, name, &value) != HLDOM_OK || value == nullptr) {
    return std::wstring();
  }
  return value;
}

bool HasElementAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return element != nullptr && HTMLayoutGetAttributeByName(element, name, &value) == HLDOM_OK && value != nullptr;
}

void SetElementAttribute(HELEMENT element, const char* name, const wchar_t* value) {
  if (element != nullptr) HTMLayoutSetAttributeByName(element, name, value);
}

std::wstring GetElementText(HELEMENT element) {
  LPCWSTR text = nullptr;
  if (element == nullptr || HTMLayoutGetElementInnerText16(element, &text) != HLDOM_OK || text == nullptr) {
    return std::wstring();
  }
  return text;
}

void SetElementText(HELEMENT element, const std::wstring& text) {
  if (element != nullptr) HTMLayoutSetElementInnerText16(element, text.c_str(), static_cast<UINT>(text.size()));
}

void SetElementValue(HELEMENT element, int value) {
  if (element == nullptr) return;
  VALUE v;
  // ValueInit has to come before the first set, which expects an initialised VALUE.
  ValueInit(&v);
  ValueIntDataSet(&v, value, T_INT, 0);
  HTMLayoutControlSetValue(element, &v);
  ValueClear(&v);
}

void ShowDownloadPercent(HELEMENT start, int percent) {
  SetElementText(FindElementById(start, L"download_rate"), std::to_wstring(percent) + L"%");
  SetElementValue(FindElementById(start, L"download_progress"), percent);
}

bool IsElementChecked(HELEMENT element) {
  UINT state = 0;
  return element != nullptr && HTMLayoutGetElementState(element, &state) == HLDOM_OK && (state & STATE_CHECKED) != 0;
}

void SetElementChecked(HELEMENT element, bool checked) {
  if (element == nullptr) return;
  // The second argument holds the bits to set and the third the bits to clear, so STATE_CHECKED
  // moves between them.
  HTMLayoutSetElementState(element, checked ? STATE_CHECKED : 0, checked ? 0 : STATE_CHECKED, TRUE);
}

void SetElementEnabled(HELEMENT element, bool enabled) {
  SetElementAttribute(element, "disabled", enabled ? nullptr : L"disabled");
}

void RedrawElement(HELEMENT element) {
  if (element != nullptr) HTMLayoutUpdateElementEx(element, REDRAW_NOW);
}
