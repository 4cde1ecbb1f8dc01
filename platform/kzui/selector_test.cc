// The selector matcher on a tree of the engine's own parser: which elements ordinary selectors (descendant,
// child and sibling combinators over text, classes and ids, the structural pseudo-classes, negations) match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kzui/dom.h"
#include "platform/kzui/html_parser.h"
#include "platform/kzui/selector.h"

namespace kzui {
namespace {

const wchar_t kTree[] = LR"(<html><body>
<div id=top class="box outer">
  <p id=p1 class=lead>one <b id=b1>bold</b></p>
  text between
  <p id=p2>two</p>
  <section id=s1>
    <div id=d1 class=box><span id=sp1 class="x y">a</span> <span id=sp2 class=x>b</span></div>
    <div id=d2><div id=d3 class=box><span id=sp3 class=y>c</span></div></div>
  </section>
  <ul id=list><li id=li1>1</li><li id=li2 class=on>2</li><li id=li3>3</li><li id=li4 class=on>4</li></ul>
  <a id=link href=x>l</a><em id=empty></em>
</div>
</body></html>)";

// The ids of the elements below e (and e) that the selector group matches, in document order.
void Collect(const Element* e, const std::vector<Selector>& group, std::wstring* out) {
  if (e->is_text()) return;
  const std::wstring* id = e->FindAttribute("id");
  if (id && MatchesAny(group, e)) *out += (out->empty() ? L"" : L" ") + *id;
  for (const Element* c : e->children()) Collect(c, group, out);
}

TEST(KzuiSelector, OrdinarySelectorsMatchTheElementsTheyName) {
  const struct {
    const wchar_t* selector;
    const wchar_t* ids;
  } cases[] = {
      {L"span", L"sp1 sp2 sp3"},
      {L".box span", L"sp1 sp2 sp3"},
      {L"div div span", L"sp1 sp2 sp3"},
      {L"section div div span", L"sp3"},
      {L"section > div", L"d1 d2"},
      {L"section > div > span", L"sp1 sp2"},
      {L"div > div span", L"sp3"},
      {L"div > div > span", L"sp3"},
      {L"#top > span", L""},
      {L"html > body > div#top", L"top"},
      {L"#p1 b", L"b1"},
      {L"#p2 b", L""},
      {L"div:not(.box) span", L"sp3"},
      {L"ul li:not(.on)", L"li1 li3"},
      {L"p + p", L"p2"},
      {L"p + section", L"s1"},
      {L"b + p", L""},
      {L"p ~ p", L"p2"},
      {L"p ~ p ~ p", L""},
      {L"p ~ section", L"s1"},
      {L"li + li", L"li2 li3 li4"},
      {L"li ~ .on", L"li2 li4"},
      {L".on + li", L"li3"},
      {L".on ~ .on", L"li4"},
      {L"ul > li + li.on", L"li2 li4"},
      {L"#p1 ~ ul > li.on", L"li2 li4"},
      {L"section ~ ul li + li ~ li", L"li3 li4"},
      {L"p ~ * span", L"sp1 sp2 sp3"},
      {L"p ~ * li", L"li1 li2 li3 li4"},
      {L"div + div span", L"sp3"},
      {L"#d1 ~ div span", L"sp3"},
      {L"p ~ div span", L""},
      {L"#top p ~ section div > .y", L"sp1 sp3"},
      {L".outer .box > span.x ~ span", L"sp2"},
      {L"section span + span", L"sp2"},
      {L".lead ~ section > div + div > div > span", L"sp3"},
      {L"body > div > p ~ ul > li ~ li ~ li ~ li", L"li4"},
      {L"li ~ li ~ li ~ li ~ li", L""},
      {L":first-child", L"top p1 b1 d1 sp1 d3 sp3 li1"},
      {L"li:last-child, span:last-child", L"sp2 sp3 li4"},
      {L"p:first-child + p", L"p2"},
      {L"b:first-child + p", L""},
      {L"em:empty, li:empty", L"empty"},
      {L"a[href]:link", L"link"},
      {L"* > * > * > * > * > span", L"sp1 sp2 sp3"},
      {L"* > * > * > * > * > * > span", L"sp3"},
      {L"html span", L"sp1 sp2 sp3"},
      {L"html > span", L""},
  };
  Element* root = ParseDocument(kTree);
  for (const auto& c : cases) {
    std::vector<Selector> group;
    ASSERT_TRUE(ParseSelectorGroup(c.selector, &group)) << c.selector;
    std::wstring ids;
    Collect(root, group, &ids);
    EXPECT_EQ(std::wstring(c.ids), ids) << c.selector;
  }
  root->Release();
}

TEST(KzuiSelector, NegationsNestToASaneDepth) {
  // Within the depth a negation of a negation is the selector itself; past it the selector is malformed, so
  // that a sheet drops its rule.
  auto nested = [](int depth) {
    std::wstring s = L"span";
    for (int i = 0; i < depth; ++i) s += L":not(";
    s += L".y";
    for (int i = 0; i < depth; ++i) s += L")";
    return s;
  };
  Element* root = ParseDocument(kTree);
  for (int depth : {2, 4, 16}) {
    std::vector<Selector> group;
    ASSERT_TRUE(ParseSelectorGroup(nested(depth), &group)) << depth;
    std::wstring ids;
    Collect(root, group, &ids);
    EXPECT_EQ(L"sp1 sp3", ids) << depth;
  }
  for (int depth : {17, 5000}) {
    std::vector<Selector> group;
    EXPECT_FALSE(ParseSelectorGroup(nested(depth), &group)) << depth;
    EXPECT_TRUE(group.empty()) << depth;
  }
  root->Release();
}

TEST(KzuiSelector, SelectorsHaveASaneNumberOfCompounds) {
  // 64 compounds stand (a span with enough elements before it and its ancestors matches); more are malformed.
  auto chain = [](int compounds, const wchar_t* combinator) {
    std::wstring s;
    for (int i = 1; i < compounds; ++i) s += std::wstring(L"*") + combinator;
    return s + L"span";
  };
  std::wstring row;
  for (int i = 0; i < 70; ++i) row += L"<i></i>";
  Element* root = ParseDocument(L"<body>" + row + L"<span id=last></span></body>");
  for (const wchar_t* combinator : {L" ~ ", L" + "}) {
    std::vector<Selector> group;
    ASSERT_TRUE(ParseSelectorGroup(chain(64, combinator), &group)) << combinator;
    std::wstring ids;
    Collect(root, group, &ids);
    EXPECT_EQ(L"last", ids) << combinator;
    group.clear();
    EXPECT_FALSE(ParseSelectorGroup(chain(65, combinator), &group)) << combinator;
  }
  root->Release();
}

}  // namespace
}  // namespace kzui
