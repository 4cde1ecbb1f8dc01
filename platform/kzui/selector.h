// CSS selectors: parsing and matching against elements. Supported: type, *, .class, #id, [a], [a=v], [a~=v],
// [a|=v], [a^=v], [a$=v], [a*=v], the pseudo-classes :hover :active :focus :checked :disabled :enabled :link
// :visited :first-child :last-child :empty :root :popup, :not() of compound selectors (a list of them matches
// what none of them matches), and the combinators descendant, '>', '+' and '~'. Names and values compare
// case-sensitively; tag names ignore case.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kzui {

class Element;

struct AttributeCondition {
  enum Op { Exists, Equals, Word, Dash, Prefix, Suffix, Contains };
  std::string name;
  Op op = Exists;
  std::wstring value;
};

struct Compound {
  std::string tag;  // empty or "*": any
  std::vector<std::wstring> ids;
  std::vector<std::wstring> classes;
  std::vector<AttributeCondition> attributes;
  UINT states = 0;           // state bits that must be set
  bool enabled = false;      // :enabled
  bool first_child = false;
  bool last_child = false;
  bool root = false;
  bool link = false;
  bool empty = false;            // :empty: no child elements and no text
  std::vector<Compound> negated;  // :not(): the element matches none of these
};

struct Selector {
  std::vector<Compound> parts;    // left to right
  std::vector<wchar_t> combinators;  // combinators[i] joins parts[i] and parts[i + 1]: ' ', '>', '+', '~'
  int specificity = 0;
};

// Parses a selector group ("a, b > c"). False (and nothing usable) when any selector of it is malformed, and
// so when its :not() lists nest or its compounds run past a sane number; a selector with a pseudo-element or a
// pseudo-class the engine does not know is left out of the group (it would match nothing), the others stand.
bool ParseSelectorGroup(const std::wstring& text, std::vector<Selector>* out);

// Whether the element matches the selector. A failure to match the part left of a descendant or sibling
// combinator rules out the other ancestors or siblings it would fail for too, so that the time taken grows
// with the tree's depth and width, not with the number of chains of elements the compounds could match.
bool Matches(const Selector& selector, const Element* element);
bool MatchesAny(const std::vector<Selector>& group, const Element* element);

}  // namespace kzui
