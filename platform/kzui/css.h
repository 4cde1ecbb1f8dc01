// Style sheets: rules of selectors and declarations, parsed leniently (a malformed rule or declaration is
// skipped, as CSS requires). @import and url() references are resolved against the sheet's own URI.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kzui/selector.h"

namespace kzui {

struct Declaration {
  std::string property;  // lower case
  std::wstring value;    // url() references already absolute
  std::wstring lower;    // the value in lower case
  bool important = false;
  mutable int group = -1;  // the cascade's own index of the property, found when first applied
};

struct Rule {
  Selector selector;
  std::shared_ptr<std::vector<Declaration>> declarations;
};

struct StyleSheet {
  std::wstring uri;                  // the base of its references
  std::vector<std::wstring> imports; // absolute URIs of its @import rules, in order
  std::vector<std::shared_ptr<StyleSheet>> imported;  // loaded imports, cascaded before the sheet's rules
  std::vector<Rule> rules;
};

// Resolves a reference against a base URI.
using UrlResolver = std::function<std::wstring(const std::wstring& base, const std::wstring& ref)>;

void ParseStyleSheet(const std::wstring& text, const std::wstring& uri, const UrlResolver& resolve, StyleSheet* out);
// The declarations of a style attribute.
void ParseDeclarations(const std::wstring& text, const std::wstring& base, const UrlResolver& resolve,
                       std::vector<Declaration>* out);

// The URIs of the url() references in a declaration value, in order.
std::vector<std::wstring> UrlsOf(const std::wstring& value);

}  // namespace kzui
