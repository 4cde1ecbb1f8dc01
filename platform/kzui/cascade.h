// The cascade: computes the style of every element of a document from the built-in sheet, the document's
// sheets and style attributes. Run again after any change; it is cheap for pages of a few hundred elements.
#pragma once

#include <string>
#include <unordered_map>
#include <memory>
#include <vector>

#include "platform/kzui/css.h"
#include "platform/kzui/dom.h"

namespace kzui {

class Cascade {
 public:
  // The document's sheets in document order (imports of each before it), and the base of style attributes.
  void SetSheets(const std::vector<std::shared_ptr<StyleSheet>>& sheets, const std::wstring& base,
                 const UrlResolver& resolve);
  // Computes element->style for the whole tree below root (text nodes get their parent's). An element whose
  // parent style, matched rules and style attribute are those of the last run keeps its style.
  void Resolve(Element* root);
  // The computed style of one element, given its parent's.
  void ResolveElement(Element* e, const ComputedStyle* parent);

 private:
  struct IndexedRule {
    const Rule* rule;
    int origin;  // 0 built-in, 1 author
    int order;
  };
  void AddSheet(const StyleSheet& sheet, int origin, int depth);
  // parent_changed: the parent's inherited properties differ from those the subtree was last computed with.
  void ResolveTree(Element* e, const ComputedStyle* parent, bool parent_changed);
  // Computes the style from the sorted matched rules unless its inputs are those of the last run; true when
  // the properties its children inherit changed.
  bool Compute(Element* e, const ComputedStyle* parent, bool parent_changed);

  // Rules by the most specific key of their rightmost compound: "#id", ".class", a tag, "[name" of its first
  // attribute, or "*" for the rest.
  void Candidates(const Element* e, std::vector<const IndexedRule*>* out) const;
  std::vector<IndexedRule> rules_;
  std::unordered_map<std::wstring, std::vector<size_t>> index_;
  mutable std::wstring key_;  // Candidates' lookup key
  std::vector<const IndexedRule*> candidates_, matched_;  // Compute's
  std::vector<const Declaration*> ordered_;
  std::wstring base_;
  UrlResolver resolve_;
  unsigned generation_ = 0;
};

// Applies one declaration to a style (exposed for the style attribute and the tests).
void ApplyDeclaration(const Declaration& d, const ComputedStyle& parent, ComputedStyle* s);
// Parses a CSS colour; false when the text is not one.
bool ParseColor(const std::wstring& text, uint32_t* argb);

}  // namespace kzui
