#include "platform/kzui/selector.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <utility>

#include "platform/kzui/ascii.h"
#include "platform/kzui/dom.h"
#include "platform/kzui/htmlayout.h"

namespace kzui {

namespace {

bool IsNameChar(wchar_t c) { return std::iswalnum(c) || c == L'-' || c == L'_' || c >= 0x80; }
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Each character outside ASCII becomes one '?', so different non-ASCII names of equal length
// become the same string.
std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Argument lists of :not() nested deeper than this, or more compounds than this in one selector, make the
// selector malformed, so that its rule is dropped as a browser drops what it cannot parse: the parser and the
// matcher recurse once for each level of negation, and the matcher once for each compound.
const int kMaxNegationDepth = 16;
const size_t kMaxCompounds = 64;

class Parser {
 public:
  explicit Parser(const std::wstring& s) : s_(s) {}

  // A compound must follow each comma, so an empty text and a trailing comma both fail.
  bool Group(std::vector<Selector>* out) {
    for (;;) {
      Selector sel;
      SkipSpace();
      if (!One(&sel)) return false;
      out->push_back(std::move(sel));
      SkipSpace();
      if (i_ >= s_.size()) return true;
      if (s_[i_] != L',') return false;
      ++i_;
    }
  }

 private:
  void SkipSpace() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }

  std::wstring Name() {
    size_t start = i_;
    // An escaped character belongs to the name whatever it is, so the backslash and its successor
    // are passed together; a backslash at the very end stops the name.
    while (i_ < s_.size() && (IsNameChar(s_[i_]) || (s_[i_] == L'\\' && i_ + 1 < s_.size()))) {
      if (s_[i_] == L'\\') ++i_;
      ++i_;
    }
    std::wstring raw = s_.substr(start, i_ - start), out;
    // The second pass drops the backslashes: a\.b gives the name a.b. The result may be empty,
    // which callers check where a name is required.
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == L'\\' && k + 1 < raw.size()) ++k;
      out += raw[k];
    }
    return out;
  }

  bool One(Selector* sel) {
    for (;;) {
      Compound c;
      if (sel->parts.size() == kMaxCompounds || !CompoundPart(&c)) return false;
      sel->parts.push_back(std::move(c));
      size_t before = i_;
      SkipSpace();
      if (i_ >= s_.size() || s_[i_] == L',') return true;
      wchar_t comb = L' ';
      if (s_[i_] == L'>' || s_[i_] == L'+' || s_[i_] == L'~') {
        comb = s_[i_++];
        SkipSpace();
      } else if (before == i_) {
        return false;  // two compounds without a combinator
      }
      sel->combinators.push_back(comb);
    }
  }

  bool CompoundPart(Compound* c) {
    bool any = false;
    if (i_ < s_.size() && s_[i_] == L'*') {
      ++i_;
      any = true;
    } else if (i_ < s_.size() && IsNameChar(s_[i_])) {
      std::wstring tag = Name();
      for (wchar_t& ch : tag) ch = AsciiLower(ch);
      c->tag = Narrow(tag);
      spec_ += 1;
      any = true;
    }
    for (;;) {
      if (i_ >= s_.size()) break;
      wchar_t ch = s_[i_];
      if (ch == L'#') {
        ++i_;
        std::wstring id = Name();
        if (id.empty()) return false;
        c->ids.push_back(id);
        spec_ += 10000;
      } else if (ch == L'.') {
        ++i_;
        std::wstring cls = Name();
        if (cls.empty()) return false;
        c->classes.push_back(cls);
        spec_ += 100;
      } else if (ch == L'[') {
        ++i_;
        if (!AttributePart(c)) return false;
        spec_ += 100;
      } else if (ch == L':') {
        ++i_;
        bool element = i_ < s_.size() && s_[i_] == L':';
        if (element) ++i_;
        std::wstring name = Name();
        if (name.empty()) return false;
        for (wchar_t& w : name) w = AsciiLower(w);
        if (element || name == L"before" || name == L"after" || name == L"first-line" || name == L"first-letter") {
          // Pseudo-elements are not drawn: the selector is sound but matches nothing here.
          unsupported_ = true;
          if (!SkipArguments()) return false;
        } else if (name == L"hover") c->states |= STATE_HOVER;
        else if (name == L"active") c->states |= STATE_ACTIVE;
        else if (name == L"focus") c->states |= STATE_FOCUS;
        else if (name == L"checked") c->states |= STATE_CHECKED;
        else if (name == L"disabled") c->states |= STATE_DISABLED;
        else if (name == L"visited") c->states |= STATE_VISITED;
        else if (name == L"popup") c->states |= STATE_POPUP;
        else if (name == L"enabled") c->enabled = true;
        else if (name == L"link") c->link = true;
        else if (name == L"first-child") c->first_child = true;
        else if (name == L"last-child") c->last_child = true;
        else if (name == L"empty") c->empty = true;
        else if (name == L"root") c->root = true;
        else if (name == L"not") {
          if (++negations_open_ > kMaxNegationDepth || !Negation(c)) return false;
          --negations_open_;
          any = true;
          continue;  // it counts as its most specific argument, not as a pseudo-class of its own
        } else {
          // A pseudo-class the engine does not know (:nth-child(), ...) matches nothing.
          unsupported_ = true;
          if (!SkipArguments()) return false;
        }
        spec_ += 100;
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  // The argument list of :not(), after its name: compound selectors separated by commas, which go to
  // c->negated. False when it is missing, empty or malformed; an argument with a combinator is sound but
  // beyond the engine (the selector matches nothing).
  bool Negation(Compound* c) {
    if (i_ >= s_.size() || s_[i_] != L'(') return false;
    size_t open = i_++;
    // spec_ is borrowed to measure each argument and then restored. For a:not(.b, #c) outer is 1,
    // the arguments measure 100 and 10000, and the result is 10001. A nested :not() keeps its own
    // outer value.
    int outer = spec_, most = 0;
    for (;;) {
      SkipSpace();
      Compound inner;
      spec_ = 0;
      if (!CompoundPart(&inner)) return false;
      most = std::max(most, spec_);
      c->negated.push_back(std::move(inner));
      SkipSpace();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == L')') break;
      // In :not(a b) the 'b' stands where a comma or ')' is due. The index returns to the opening
      // parenthesis so that SkipArguments can count the nesting from its start. spec_ need not be
      // restored, as the selector is dropped.
      if (s_[i_] != L',') {
        unsupported_ = true;
        i_ = open;
        return SkipArguments();
      }
      ++i_;
    }
    ++i_;
    spec_ = outer + most;
    return true;
  }

  // Skips a parenthesised argument list when one follows; false when it is not closed.
  bool SkipArguments() {
    // No list is fine, as in ::before. The index ends just past the parenthesis that closes the
    // first one, with inner pairs counted.
    if (i_ >= s_.size() || s_[i_] != L'(') return true;
    int depth = 0;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == L'(') ++depth;
      if (s_[i_] == L')' && --depth == 0) {
        ++i_;
        return true;
      }
    }
    return false;
  }

  // Called with the index just past '['. The condition is added only once the closing ']' has been
  // found.
  bool AttributePart(Compound* c) {
    SkipSpace();
    AttributeCondition cond;
    cond.name = Narrow(Name());
    if (cond.name.empty()) return false;
    SkipSpace();
    if (i_ >= s_.size()) return false;
    if (s_[i_] == L']') {
      ++i_;
      c->attributes.push_back(cond);
      return true;
    }
    wchar_t op = s_[i_];
    if (op == L'=') {
      cond.op = AttributeCondition::Equals;
      ++i_;
    } else if (i_ + 1 < s_.size() && s_[i_ + 1] == L'=') {
      switch (op) {
        case L'~': cond.op = AttributeCondition::Word; break;
        case L'|': cond.op = AttributeCondition::Dash; break;
        case L'^': cond.op = AttributeCondition::Prefix; break;
        case L'$': cond.op = AttributeCondition::Suffix; break;
        case L'*': cond.op = AttributeCondition::Contains; break;
        default: return false;
      }
      i_ += 2;
    } else {
      return false;
    }
    SkipSpace();
    // A quoted value runs to the next quote of the same kind and may be empty; an unquoted one
    // must be a name of at least one character.
    if (i_ < s_.size() && (s_[i_] == L'"' || s_[i_] == L'\'')) {
      wchar_t q = s_[i_++];
      size_t end = s_.find(q, i_);
      if (end == std::wstring::npos) return false;
      cond.value = s_.substr(i_, end - i_);
      i_ = end + 1;
    } else {
      cond.value = Name();
      if (cond.value.empty()) return false;
    }
    SkipSpace();
    if (i_ >= s_.size() || s_[i_] != L']') return false;
    ++i_;
    c->attributes.push_back(cond);
    return true;
  }

 public:
  int spec_ = 0;
  bool unsupported_ = false;  // sound, but with a part the engine cannot match

 private:
  const std::wstring& s_;
  size_t i_ = 0;
  int negations_open_ = 0;  // :not() argument lists around the current position
};

// Compares whole words only: in "ab abc" the word "ab" is found but "bc" is not. An empty word
// matches nothing.
bool HasWord(const std::wstring& list, const std::wstring& word) {
  if (word.empty()) return false;
  size_t i = 0, n = list.size();
  while (i < n) {
    while (i < n && IsSpace(list[i])) ++i;
    size_t start = i;
    while (i < n && !IsSpace(list[i])) ++i;
    if (i > start && list.compare(start, i - start, word) == 0) return true;
  }
  return false;
}

bool EndsWith(const std::wstring& s, const std::wstring& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Hands visit each element before e among its siblings, nearest first, until visit answers true; answers
// that element, or null.
template <class Visit>
const Element* FindEarlierSibling(const Element* e, Visit visit) {
  const Element* parent = e->parent();
  if (!parent) return nullptr;
  const std::vector<Element*>& siblings = parent->children();
  for (auto it = std::find(siblings.begin(), siblings.end(), e); it != siblings.begin();) {
    const Element* prev = *--it;
    if (!prev->is_text() && visit(prev)) return prev;
  }
  return nullptr;
}

const Element* PreviousElement(const Element* e) {
  return FindEarlierSibling(e, [](const Element*) { return true; });
}

bool MatchesCompound(const Compound& c, const Element* e) {
  if (e->is_text()) return false;
  // The parser lower-cased the selector's tag and this comparison is exact, so ignoring case
  // depends on the element's tag being lower case too.
  if (!c.tag.empty() && c.tag != "*" && c.tag != e->tag()) return false;
  for (const std::wstring& id : c.ids) {
    const std::wstring* v = e->FindAttribute("id");
    if (!v || *v != id) return false;
  }
  if (!c.classes.empty()) {
    const std::wstring* cls = e->FindAttribute("class");
    if (!cls) return false;
    for (const std::wstring& k : c.classes)
      if (!HasWord(*cls, k)) return false;
  }
  for (const AttributeCondition& a : c.attributes) {
    const std::wstring* v = e->FindAttribute(a.name);
    if (!v) return false;
    switch (a.op) {
      case AttributeCondition::Exists: break;
      case AttributeCondition::Equals:
        if (*v != a.value) return false;
        break;
      case AttributeCondition::Word:
        if (!HasWord(*v, a.value)) return false;
        break;
      case AttributeCondition::Dash:
        // For the value "en" this accepts "en" itself and anything starting with "en-", such as
        // "en-US", but not "english".
        if (*v != a.value && v->compare(0, a.value.size() + 1, a.value + L"-") != 0) return false;
        break;
      case AttributeCondition::Prefix:
        // Every string starts with the empty one, so without this check an empty value would match
        // every element that has the attribute. Suffix and Contains need the same check.
        if (a.value.empty() || v->compare(0, a.value.size(), a.value) != 0) return false;
        break;
      case AttributeCondition::Suffix:
        if (a.value.empty() || !EndsWith(*v, a.value)) return false;
        break;
      case AttributeCondition::Contains:
        if (a.value.empty() || v->find(a.value) == std::wstring::npos) return false;
        break;
    }
  }
  if (c.states) {
    // An element that IsDisabled() reports counts as disabled even if its state bits do not say
    // so. All requested bits must be set, so :hover:focus needs both.
    UINT st = e->state() | (e->IsDisabled() ? STATE_DISABLED : 0);
    if ((st & c.states) != c.states) return false;
  }
  if (c.enabled && e->IsDisabled()) return false;
  if (c.link && !(e->tag() == "a" && e->HasAttribute("href"))) return false;
  if (c.root && e->parent()) return false;
  // Text nodes without characters are ignored, but white space counts as content.
  if (c.empty) {
    for (const Element* k : e->children())
      if (!k->is_text() || !k->text().empty()) return false;
  }
  for (const Compound& n : c.negated)
    if (MatchesCompound(n, e)) return false;
  // An element without a parent is neither a first nor a last child.
  if (c.first_child && (!e->parent() || PreviousElement(e))) return false;
  if (c.last_child) {
    const Element* parent = e->parent();
    if (!parent) return false;
    const Element* last = nullptr;
    for (const Element* k : parent->children())
      if (!k->is_text()) last = k;
    if (last != e) return false;
  }
  return true;
}

// How matching a selector's compounds leftwards from one of them at an element ended. A failure also says
// which other elements need not be tried for the same compound, so that matching does not try every chain of
// elements the compounds could lie on (their number grows exponentially with the compounds):
//  kFailsLocally: this element does not do; another one may.
//  kFailsAllSiblings: nor does any earlier sibling of it.
//  kFailsCompletely: nor does any element whose ancestors are all ancestors of it (its earlier siblings, its
//   ancestors and theirs): the part left of a descendant combinator matched none of its ancestors.
enum class Match { kMatches, kFailsLocally, kFailsAllSiblings, kFailsCompletely };

// Matches parts[0..index] with parts[index] at e.
Match MatchFrom(const Selector& s, int index, const Element* e) {
  if (!MatchesCompound(s.parts[index], e)) return Match::kFailsLocally;
  if (index == 0) return Match::kMatches;
  switch (s.combinators[index - 1]) {
    case L'>':
      return e->parent() ? MatchFrom(s, index - 1, e->parent()) : Match::kFailsCompletely;
    case L'+': {
      const Element* prev = PreviousElement(e);
      return prev ? MatchFrom(s, index - 1, prev) : Match::kFailsAllSiblings;
    }
    case L'~': {
      Match m = Match::kFailsAllSiblings;
      bool ended = FindEarlierSibling(e, [&](const Element* prev) {
        m = MatchFrom(s, index - 1, prev);
        return m != Match::kFailsLocally;
      }) != nullptr;
      return ended ? m : Match::kFailsAllSiblings;
    }
    default:
      for (const Element* a = e->parent(); a; a = a->parent()) {
        Match m = MatchFrom(s, index - 1, a);
        if (m == Match::kMatches || m == Match::kFailsCompletely) return m;
      }
      return Match::kFailsCompletely;
  }
}

}  // namespace

bool ParseSelectorGroup(const std::wstring& text, std::vector<Selector>* out) {
  std::vector<Selector> group;
  size_t start = 0;
  // Each selector of the group gets its own specificity.
  for (;;) {
    // Finds the next comma outside quotes and brackets: ":not(a, b), c" is cut only after the
    // closing parenthesis.
    size_t comma = start;
    int depth = 0;
    wchar_t quote = 0;
    for (; comma < text.size(); ++comma) {
      wchar_t c = text[comma];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == L'"' || c == L'\'') {
        quote = c;
      } else if (c == L'[' || c == L'(') {
        ++depth;
      } else if (c == L']' || c == L')') {
        --depth;
      } else if (c == L',' && depth == 0) {
        break;
      }
    }
    std::wstring one = text.substr(start, comma - start);
    Parser p(one);
    std::vector<Selector> parsed;
    // Each piece must hold exactly one selector. A trailing comma leaves an empty last piece,
    // which fails here.
    if (!p.Group(&parsed) || parsed.size() != 1) return false;
    parsed[0].specificity = p.spec_;
    // One that can match nothing here is left out; the others of the group stand.
    if (!p.unsupported_) group.push_back(std::move(parsed[0]));
    if (comma >= text.size()) break;
    start = comma + 1;
  }
  // The caller's list is touched only now, so a malformed group leaves it unchanged. If every
  // selector was left out, nothing is added and the result is still true.
  out->insert(out->end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
  return true;
}

bool Matches(const Selector& selector, const Element* element) {
  if (selector.parts.empty()) return false;
  return MatchFrom(selector, static_cast<int>(selector.parts.size()) - 1, element) == Match::kMatches;
}

bool MatchesAny(const std::vector<Selector>& group, const Element* element) {
  for (const Selector& s : group)
    if (Matches(s, element)) return true;
  return false;
}

}  // namespace kzui
