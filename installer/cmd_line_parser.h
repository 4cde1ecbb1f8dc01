// Splits a command-line text into switches ("-name" or "/name") with optional values ("/name=value",
// "/name:value", "/name=\"quoted value\"") and answers whether a switch is present and what its value is.
#pragma once

#include <map>
#include <string>

class CCmdLineParser {
 public:
  // Stores the flag and parses text when it is not null. A parser that is not case-sensitive folds the names
  // A-Z to a-z when storing and when looking up; every other character stays as it is.
  CCmdLineParser(const wchar_t* text, bool caseSensitive);
  virtual ~CCmdLineParser();

  // Empties the map and refills it from text; null does nothing. The first occurrence of a switch wins.
  void Parse(const wchar_t* text);
  // True when the switch is present.
  bool HasKey(const wchar_t* name) const;
  // When the switch is present, assigns its value (possibly empty) and returns true; otherwise returns false
  // and leaves value alone.
  bool GetVal(const wchar_t* name, std::wstring& value) const;

 private:
  typedef std::map<std::wstring, std::wstring> ValueMap;

  // The entry of the switch, folded unless case-sensitive, or the map's end.
  ValueMap::const_iterator FindKey(const wchar_t* name) const;
  // Stores the switch unless its name is empty or it is present already.
  void Store(std::wstring name, std::wstring value);
  void Fold(std::wstring& name) const;

  ValueMap values;
  bool caseSensitive;
};
