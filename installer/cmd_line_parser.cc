/*
 * Scans a command line once from left to right and keeps the switches in a map from name to value.
 * Parse cuts out names and values and hands them to Store, which folds and inserts them; HasKey
 * and GetVal both go through FindKey, which folds the asked name the same way, so storing and
 * looking up agree.
 */
#include "installer/cmd_line_parser.h"

#include <cwchar>

// The flag is set before Parse runs, because Store folds by it.
CCmdLineParser::CCmdLineParser(const wchar_t* text, bool caseSensitive) : caseSensitive(caseSensitive) {
  if (text != nullptr) Parse(text);
}

CCmdLineParser::~CCmdLineParser() { values.clear(); }

void CCmdLineParser::Parse(const wchar_t* text) {
  if (text == nullptr) return;
  values.clear();
  const std::wstring line(text);
  const size_t end = line.size();
  size_t position = 0;
  while (position < end) {
    // Text before the mark is skipped, so "setup-x" yields the switch x.
    const size_t mark = line.find_first_of(L"-/", position);
    if (mark == std::wstring::npos || mark + 1 >= end) return;
    const size_t nameStart = mark + 1;
    const size_t separator = line.find_first_of(L" :=", nameStart);
    if (separator == std::wstring::npos) {
      Store(line.substr(nameStart), std::wstring());
      return;
    }
    std::wstring name = line.substr(nameStart, separator - nameStart);
    // The end test also guards the read of line[valueStart] below: "/b:" stops here with an empty
    // value.
    if (line[separator] == L' ' || separator + 1 >= end) {
      Store(name, std::wstring());
      position = separator + 1;
      continue;
    }
    // A colon or an equals sign with a value after it.
    size_t valueStart = separator + 1;
    size_t valueEnd;
    // Inside quotes, spaces and marks belong to the value: "/p="x y" -q=1" gives p the value "x
    // y", and the scan goes on after the closing quote.
    if (line[valueStart] == L'"') {
      ++valueStart;
      valueEnd = line.find(L'"', valueStart);
    } else {
      valueEnd = line.find(L' ', valueStart);
    }
    // Without a closing quote or a further space, the value runs to the end of the text.
    if (valueEnd == std::wstring::npos) {
      Store(name, line.substr(valueStart));
      return;
    }
    Store(name, line.substr(valueStart, valueEnd - valueStart));
    position = valueEnd + 1;
  }
}

bool CCmdLineParser::HasKey(const wchar_t* name) const { return FindKey(name) != values.end(); }

bool CCmdLineParser::GetVal(const wchar_t* name, std::wstring& value) const {
  ValueMap::const_iterator found = FindKey(name);
  if (found == values.end()) return false;
  value = found->second;
  return true;
}

CCmdLineParser::ValueMap::const_iterator CCmdLineParser::FindKey(const wchar_t* name) const {
  // A null name is looked up as the empty name, which Store refuses, so it is not found.
  std::wstring key(name != nullptr ? name : L"");
  Fold(key);
  return values.find(key);
}

void CCmdLineParser::Store(std::wstring name, std::wstring value) {
  if (name.empty()) return;
  Fold(name);
  // emplace leaves an existing entry as it is, which makes the first occurrence win.
  values.emplace(std::move(name), std::move(value));
}

void CCmdLineParser::Fold(std::wstring& name) const {
  if (caseSensitive) return;
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
}
