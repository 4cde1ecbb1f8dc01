#include "platform/kzui/html_parser.h"

#include <windows.h>

#include <cwctype>

#include "platform/kzui/ascii.h"

namespace kzui {

std::wstring Utf8ToWide(const char* bytes, size_t length) {
  if (length >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes += 3;
    length -= 3;
  }
  // The Windows call takes an int length, so longer input gives an empty string instead of a
  // wrapped count.
  if (length == 0 || length > 0x7FFFFFFF) return std::wstring();
  // The first call only counts the UTF-16 units; the second fills a buffer of that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), nullptr, 0);
  std::wstring out(n, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), &out[0], n);
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered first.
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

namespace {

// The value is one UTF-16 unit, so only characters up to U+FFFF fit in the table.
struct NamedEntity {
  const wchar_t* name;
  wchar_t value;
};

const NamedEntity kEntities[] = {
    {L"amp", L'&'},      {L"lt", L'<'},        {L"gt", L'>'},       {L"quot", L'"'},     {L"apos", L'\''},
    {L"nbsp", 0xA0},     {L"copy", 0xA9},      {L"reg", 0xAE},      {L"trade", 0x2122},  {L"hellip", 0x2026},
    {L"mdash", 0x2014},  {L"ndash", 0x2013},   {L"laquo", 0xAB},    {L"raquo", 0xBB},    {L"middot", 0xB7},
    {L"bull", 0x2022},   {L"times", 0xD7},     {L"divide", 0xF7},   {L"deg", 0xB0},      {L"plusmn", 0xB1},
    {L"lsquo", 0x2018},  {L"rsquo", 0x2019},   {L"ldquo", 0x201C},  {L"rdquo", 0x201D},  {L"yen", 0xA5},
    {L"euro", 0x20AC},   {L"pound", 0xA3},     {L"sect", 0xA7},     {L"para", 0xB6},     {L"shy", 0xAD},
};

// Zero, lone surrogates and values above 0x10FFFF become U+FFFD. Larger valid ones are split in
// two: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
void AppendCodePoint(std::wstring& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += wchar_t(0xFFFD);
  } else if (cp >= 0x10000) {
    cp -= 0x10000;
    out += wchar_t(0xD800 + (cp >> 10));
    out += wchar_t(0xDC00 + (cp & 0x3FF));
  } else {
    out += wchar_t(cp);
  }
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// The most ancestors an element may have: the depth of the deepest tree a page can make.
const size_t kMaxDepth = 128;

std::string LowerAscii(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out += (c < 128) ? static_cast<char>(AsciiLower(c)) : '?';
  return out;
}

// Unlike LowerAscii this keeps the case, so attribute names differing only in case are distinct to
// the duplicate check in StartTag.
std::string Narrow(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out += (c < 128) ? static_cast<char>(c) : '?';
  return out;
}

// These tags are not pushed on the stack, so what follows them becomes a sibling and not a child.
bool IsVoid(const std::string& tag) {
  static const char* const kVoid[] = {"area", "base", "br",   "col",   "embed", "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* v : kVoid)
    if (tag == v) return true;
  return false;
}

bool IsHeadTag(const std::string& tag) {
  return tag == "title" || tag == "style" || tag == "link" || tag == "meta" || tag == "base" || tag == "script";
}

// Elements whose start closes an open <p>.
bool ClosesParagraph(const std::string& tag) {
  static const char* const kBlocks[] = {"p",  "div", "ul", "ol", "table", "h1",   "h2",      "h3",
                                        "h4", "h5",  "h6", "dl", "pre",   "form", "section", "blockquote"};
  for (const char* b : kBlocks)
    if (tag == b) return true;
  return false;
}

class TreeBuilder {
 public:
  // Document mode: root is an "html" element; fragment mode: root is the element parsed into, which has
  // root_depth ancestors.
  TreeBuilder(Element* root, bool document, size_t insert_at, size_t root_depth)
      : root_(root), document_(document), insert_at_(insert_at), root_depth_(root_depth) {
    stack_.push_back(root);
  }

  void Parse(const std::wstring& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
      if (s[i] == L'<' && i + 1 < n) {
        wchar_t c = s[i + 1];
        // Comments must be tested before other "<!" markup, or a '>' inside a comment would end
        // it. An unterminated one swallows the rest of the input.
        if (s.compare(i, 4, L"<!--") == 0) {
          size_t end = s.find(L"-->", i + 4);
          i = (end == std::wstring::npos) ? n : end + 3;
          continue;
        }
        if (c == L'!' || c == L'?') {
          size_t end = s.find(L'>', i);
          i = (end == std::wstring::npos) ? n : end + 1;
          continue;
        }
        if (c == L'/') {
          size_t j = i + 2;
          while (j < n && !IsSpace(s[j]) && s[j] != L'>') ++j;
          std::string tag = LowerAscii(s.substr(i + 2, j - i - 2));
          size_t end = s.find(L'>', j);
          i = (end == std::wstring::npos) ? n : end + 1;
          if (!tag.empty()) EndTag(tag);
          continue;
        }
        // A '<' before anything but a letter is plain text, as in "1 < 2".
        if (std::iswalpha(c)) {
          i = StartTag(s, i);
          continue;
        }
      }
      // Searching from i + 1 takes a literal '<' at i as text and guarantees that the loop
      // advances.
      size_t next = s.find(L'<', i + 1);
      if (next == std::wstring::npos) next = n;
      Text(DecodeEntities(s.substr(i, next - i)));
      i = next;
    }
  }

  // New elements in order of creation, without text nodes; an implied head or body is included.
  std::vector<Element*> added;

 private:
  Element* Current() { return stack_.back(); }

  void Append(Element* e) {
    Element* parent = Current();
    // Only the top level of a fragment uses the running index, which keeps new siblings in order
    // ahead of existing later children. Deeper nodes are simply appended.
    if (parent == root_ && !document_) {
      root_->InsertChild(insert_at_++, e);
    } else {
      parent->AppendChild(e);
    }
    if (!e->is_text()) added.push_back(e);
  }

  Element* Head() {
    if (!head_) {
      head_ = Element::NewElement("head");
      root_->InsertChild(0, head_);
      added.push_back(head_);
    }
    return head_;
  }

  Element* Body() {
    if (!body_) {
      body_ = Element::NewElement("body");
      root_->AppendChild(body_);
      added.push_back(body_);
    }
    return body_;
  }

  // In a document, head elements before the body go into head, everything else into body.
  void PlaceFor(const std::string& tag, bool is_text) {
    if (!document_) return;
    // For "<title>T</title><p>", the title opens head; the p then pops head, finds the root on top
    // and opens body.
    if (Current() == head_ && (is_text || !IsHeadTag(tag))) stack_.pop_back();
    if (Current() != root_) return;
    if (!is_text && IsHeadTag(tag) && !body_) {
      stack_.push_back(Head());
    } else {
      stack_.push_back(Body());
    }
  }

  void Text(const std::wstring& text) {
    if (text.empty()) return;
    bool blank = true;
    for (wchar_t c : text)
      if (!IsSpace(c)) blank = false;
    // This must come before PlaceFor, which would open a body for mere line breaks between the
    // head tags.
    if (document_ && blank && (Current() == root_ || Current() == head_)) return;
    PlaceFor("", true);
    std::wstring clean;
    clean.reserve(text.size());
    for (wchar_t c : text)
      if (c != 0xFEFF) clean += c;
    if (clean.empty()) return;
    Element* parent = Current();
    // Text interrupted by a comment or a stray '<' is joined into one node. At the top level of a
    // fragment it is not, since the last child there may be an existing node beyond the insertion
    // point.
    if (!parent->children().empty() && parent->children().back()->is_text() && !(parent == root_ && !document_)) {
      parent->children().back()->text() += clean;
      return;
    }
    Append(Element::NewText(clean));
  }

  size_t StartTag(const std::wstring& s, size_t i) {
    size_t n = s.size();
    size_t j = i + 1;
    while (j < n && !IsSpace(s[j]) && s[j] != L'>' && s[j] != L'/') ++j;
    std::string tag = LowerAscii(s.substr(i + 1, j - i - 1));
    std::vector<Attribute> attrs;
    bool self_closing = false;
    while (j < n) {
      while (j < n && IsSpace(s[j])) ++j;
      if (j >= n) break;
      if (s[j] == L'>') {
        ++j;
        break;
      }
      if (s[j] == L'/') {
        self_closing = true;
        ++j;
        continue;
      }
      size_t k = j;
      while (k < n && !IsSpace(s[k]) && s[k] != L'=' && s[k] != L'>' && !(s[k] == L'/' && k + 1 < n && s[k + 1] == L'>')) ++k;
      std::string name = Narrow(s.substr(j, k - j));
      if (k == j) {  // a stray '=' or quote
        ++j;
        continue;
      }
      self_closing = false;
      j = k;
      while (j < n && IsSpace(s[j])) ++j;
      std::wstring value;
      if (j < n && s[j] == L'=') {
        ++j;
        while (j < n && IsSpace(s[j])) ++j;
        if (j < n && (s[j] == L'"' || s[j] == L'\'')) {
          wchar_t q = s[j];
          size_t end = s.find(q, j + 1);
          if (end == std::wstring::npos) end = n;
          value = DecodeEntities(s.substr(j + 1, end - j - 1));
          j = end < n ? end + 1 : n;
        } else {
          size_t end = j;
          while (end < n && !IsSpace(s[end]) && s[end] != L'>') ++end;
          value = DecodeEntities(s.substr(j, end - j));
          j = end;
        }
      } else {
        j = k;
      }
      bool dup = false;
      for (const Attribute& a : attrs)
        if (a.name == name) dup = true;
      if (!dup) attrs.push_back(Attribute{name, value});
    }

    if (document_ && tag == "html") {
      for (const Attribute& a : attrs)
        if (!root_->HasAttribute(a.name)) root_->SetAttribute(a.name, a.value);
      return j;
    }
    if (document_ && tag == "head") {
      if (!body_ && Current() == root_) stack_.push_back(Head());
      return j;
    }
    if (document_ && tag == "body") {
      while (stack_.size() > 1) stack_.pop_back();
      Element* body = Body();
      for (const Attribute& a : attrs)
        if (!body->HasAttribute(a.name)) body->SetAttribute(a.name, a.value);
      stack_.push_back(body);
      return j;
    }

    PlaceFor(tag, false);
    ImplicitClose(tag);
    bool raw = tag == "script" || tag == "style";
    bool rcdata = tag == "textarea" || tag == "title";
    bool holds_text = (raw || rcdata) && !self_closing;
    // Nesting is capped so that hostile markup (an offer text, say) cannot make the tree deep enough to
    // exhaust the stack of the recursive passes: deeper elements become siblings at the cap. A fragment set
    // into an element at the cap cannot place its elements there: they are left out (with their raw text).
    if (root_depth_ + stack_.size() > kMaxDepth) return holds_text ? AfterEndTag(s, FindEndTag(s, j, tag)) : j;
    Element* e = Element::NewElement(tag);
    for (const Attribute& a : attrs) e->SetAttribute(a.name, a.value);
    Append(e);

    if (holds_text) {
      size_t end = FindEndTag(s, j, tag);
      std::wstring content = s.substr(j, end - j);
      if (rcdata) content = DecodeEntities(content);
      if (tag == "textarea" && !content.empty() && content[0] == L'\n') content.erase(0, 1);
      std::wstring clean;
      for (wchar_t c : content)
        if (c != 0xFEFF) clean += c;
      if (!clean.empty()) e->AppendChild(Element::NewText(clean));
      return AfterEndTag(s, end);
    }
    if (!IsVoid(tag) && !self_closing && root_depth_ + stack_.size() < kMaxDepth) stack_.push_back(e);
    return j;
  }

  // The position after the end tag that FindEndTag found at end (the end of the text when there is none).
  static size_t AfterEndTag(const std::wstring& s, size_t end) {
    size_t close = s.find(L'>', end);
    return (end >= s.size() || close == std::wstring::npos) ? s.size() : close + 1;
  }

  static size_t FindEndTag(const std::wstring& s, size_t from, const std::string& tag) {
    // The tag is already lower-case, so only the source side is lowered. Without an end tag the
    // size is returned and the rest of the input becomes content.
    for (size_t p = s.find(L"</", from); p != std::wstring::npos; p = s.find(L"</", p + 2)) {
      size_t k = 0;
      while (k < tag.size() && p + 2 + k < s.size() && AsciiLower(s[p + 2 + k]) == static_cast<wchar_t>(tag[k])) ++k;
      if (k == tag.size()) return p;
    }
    return s.size();
  }

  // Index in the stack of the nearest open element with that tag (not past a scope barrier), or 0.
  size_t FindOpen(const std::string& tag, const char* barrier1 = nullptr, const char* barrier2 = nullptr) {
    // The root at index 0 is not examined, which leaves 0 free to mean not found; PopTo ignores
    // it.
    for (size_t k = stack_.size() - 1; k > 0; --k) {
      const std::string& t = stack_[k]->tag();
      if (t == tag) return k;
      if ((barrier1 && t == barrier1) || (barrier2 && t == barrier2)) return 0;
    }
    return 0;
  }

  // Removes the element at k and everything opened inside it. With html, body, ul, li, b and k =
  // 3, the stack keeps html, body, ul.
  void PopTo(size_t k) {
    if (k > 0) stack_.resize(k);
  }

  void ImplicitClose(const std::string& tag) {
    if (ClosesParagraph(tag)) PopTo(FindOpen("p"));
    // The barriers protect outer lists: with ul, li, ul open, the inner ul stops the search and
    // the outer li stays open.
    if (tag == "li") PopTo(FindOpen("li", "ul", "ol"));
    if (tag == "option") PopTo(FindOpen("option", "select"));
    if (tag == "tr") PopTo(FindOpen("tr", "table"));
    if (tag == "td" || tag == "th") {
      // A new cell closes whichever kind of cell is open in the current row; the barriers keep a
      // nested table from closing the cell around it.
      size_t k = FindOpen("td", "tr", "table");
      if (!k) k = FindOpen("th", "tr", "table");
      PopTo(k);
    }
  }

  void EndTag(const std::string& tag) {
    // Ignoring these end tags lets content after them still land in the body.
    if (document_ && (tag == "html" || tag == "body")) return;
    if (document_ && tag == "head") {
      if (Current() == head_) stack_.pop_back();
      return;
    }
    // No barrier applies here, so a b end tag after "<b><i>" closes both. An end tag with no open
    // match changes nothing.
    size_t k = FindOpen(tag);
    PopTo(k);
  }

  Element* root_;
  bool document_;
  size_t insert_at_;
  size_t root_depth_;
  Element* head_ = nullptr;
  Element* body_ = nullptr;
  std::vector<Element*> stack_;
};

}  // namespace

std::wstring DecodeEntities(const std::wstring& text) {
  size_t amp = text.find(L'&');
  if (amp == std::wstring::npos) return text;
  std::wstring out(text, 0, amp);
  for (size_t i = amp; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c != L'&') {
      out += c;
      continue;
    }
    size_t semi = text.find(L';', i + 1);
    // With no semicolon, one more than 12 places on, or nothing in between, the '&' is literal and
    // the text after it is copied as usual.
    if (semi == std::wstring::npos || semi - i > 12 || semi == i + 1) {
      out += c;
      continue;
    }
    std::wstring name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name[0] == L'#') {
      unsigned long cp = 0;
      bool hex = name.size() > 1 && (name[1] == L'x' || name[1] == L'X');
      size_t start = hex ? 2 : 1;
      bool ok = name.size() > start;
      for (size_t k = start; k < name.size() && ok; ++k) {
        wchar_t d = name[k];
        int v = (d >= L'0' && d <= L'9') ? d - L'0'
                : (hex && d >= L'a' && d <= L'f') ? d - L'a' + 10
                : (hex && d >= L'A' && d <= L'F') ? d - L'A' + 10
                                                  : -1;
        if (v < 0) ok = false;
        cp = cp * (hex ? 16 : 10) + v;
        // Clamping to one above the highest code point keeps further digits from overflowing;
        // AppendCodePoint then writes U+FFFD.
        if (cp > 0x10FFFF) cp = 0x110000;
      }
      if (ok) {
        AppendCodePoint(out, cp);
        done = true;
      }
    } else {
      for (const NamedEntity& e : kEntities) {
        if (name == e.name) {
          out += e.value;
          done = true;
          break;
        }
      }
    }
    if (done) {
      // Continuing after the semicolon means decoded output is not scanned again: "&amp;lt;" gives
      // "&lt;".
      i = semi;
    } else {
      out += c;
    }
  }
  return out;
}

Element* ParseDocument(const std::wstring& html) {
  Element* root = Element::NewElement("html");
  TreeBuilder builder(root, true, 0, 0);
  builder.Parse(html);
  return root;
}

void ParseFragment(const std::wstring& html, Element* parent, size_t index, std::vector<Element*>* added) {
  size_t depth = 0;
  for (const Element* a = parent->parent(); a; a = a->parent()) ++depth;
  TreeBuilder builder(parent, false, index, depth);
  builder.Parse(html);
  if (added) *added = builder.added;
}

}  // namespace kzui
