// The document model through the C interface: lenient parsing, selectors, attributes, states, inner text,
// fragments and counted handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/htmlayout_dom.h"
#include "platform/kzui/kzui_test_window.h"

using kzui_test::TestWindow;

namespace {

// Returns FALSE to keep the walk going, so the caller gets the whole list of matches in the order
// the engine reports them. The param must point to a std::vector<HELEMENT>. The handles are stored
// without HTMLayout_UseElement, so they are good only while something else, such as the loaded
// document, holds the elements.
BOOL CALLBACK Collect(HELEMENT he, LPVOID param) {
  static_cast<std::vector<HELEMENT>*>(param)->push_back(he);
  return FALSE;
}

// Returns TRUE to stop the walk at the first match. With no match it never runs and the caller's
// variable keeps its old value, which is why callers start it at nullptr.
BOOL CALLBACK First(HELEMENT he, LPVOID param) {
  *static_cast<HELEMENT*>(param) = he;
  return TRUE;
}

// Runs the selector below start and turns the matches into their ids, in the order reported. A
// selector that the engine refuses fails the test here, so malformed ones must call
// HTMLayoutSelectElements directly. An element without an id shows up as "<null>", the text Attr
// gives for a missing attribute.
std::vector<std::wstring> SelectIds(TestWindow& w, HELEMENT start, const char* selector) {
  std::vector<HELEMENT> found;
  EXPECT_EQ(HLDOM_OK, HTMLayoutSelectElements(start, selector, &Collect, &found)) << selector;
  std::vector<std::wstring> ids;
  for (HELEMENT e : found) ids.push_back(w.Attr(e, "id"));
  return ids;
}

// The pointer starts as null, so a call that sets nothing yields an empty string instead of a read
// through a wild pointer.
std::string Tag(HELEMENT e) {
  LPCSTR t = nullptr;
  HTMLayoutGetElementType(e, &t);
  return t ? t : "";
}

// The page is built from near misses: l2 holds a longer word that begins like the one in l1, r3
// has the name "reasons" beside "reason", and lic2 has a second class and stands before lic.
// Changing an id, a value or the order here changes the expected lists below.
const char kMenuPage[] = R"(<html><body>
<menu id="m">
  <li id="u" kz_command="undo">Undo</li>
  <li id="c1" kz_command="copy">Copy</li>
  <li id="c2" kz_command="copy">Copy again</li>
  <li id="pg" kz_command="paste_and_go">Paste and go</li>
  <li id="l1" kz-listen="other unableTextPaste">a</li>
  <li id="l2" kz-listen="unableTextPasteMore">b</li>
  <li id="l3" kz-listen="unableTextSelectAll">c</li>
</menu>
<div class="license other" id="lic2"></div>
<div class="license" id="lic"></div>
<div class="caption" id="cap"><span id="WIN-CLOSE"></span></div>
<a name="reason" id="r1"></a><p><a name="reason" id="r2"></a></p><a name="reasons" id="r3"></a>
</body></html>)";

}  // namespace

// The first group of selectors starts at the menu, the second at the root or at one element, so
// both the matching and the scope of the search are covered.
TEST(KzuiDom, SelectorsOfTheViewsFindTheFirstMatchInDocumentOrder) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load(kMenuPage));
  HELEMENT menu = w.Find("m");
  ASSERT_TRUE(menu);
  struct Case {
    const char* selector;
    std::vector<std::wstring> ids;
  } cases[] = {
      {"[kz_command='undo']", {L"u"}},
      {"[kz_command='copy']", {L"c1", L"c2"}},
      {"[kz_command='paste_and_go']", {L"pg"}},
      {"[kz_command='delete']", {}},
      {"[kz-listen~='unableTextPaste']", {L"l1"}},  // whole words only: l2 is not a match
      {"[kz-listen~='unableTextSelectAll']", {L"l3"}},
      {"[kz-listen~='unableTextCut']", {}},
  };
  // Whole lists are compared, so an extra match, a missing one or a wrong order all fail.
  for (const Case& c : cases) EXPECT_EQ(c.ids, SelectIds(w, menu, c.selector)) << c.selector;

  HELEMENT root = w.Root();
  // An attribute test with = compares the whole value: "license other" is not "license", so lic2
  // drops out. The class selector on the next line looks at single words and takes both.
  EXPECT_EQ(std::vector<std::wstring>{L"lic"}, SelectIds(w, root, "div[class='license']"));
  EXPECT_EQ((std::vector<std::wstring>{L"lic2", L"lic"}), SelectIds(w, root, ".license"));
  EXPECT_EQ(std::vector<std::wstring>{L"cap"}, SelectIds(w, root, ".caption"));
  EXPECT_EQ(std::vector<std::wstring>{L"WIN-CLOSE"}, SelectIds(w, w.Find("cap"), "#WIN-CLOSE"));
  EXPECT_EQ((std::vector<std::wstring>{L"r1", L"r2"}), SelectIds(w, root, "a[name='reason']"));
  // The child combinator needs the direct parent to be a p. r1 and r3 sit outside the p, which
  // leaves r2.
  EXPECT_EQ(std::vector<std::wstring>{L"r2"}, SelectIds(w, root, "p > a"));
  EXPECT_EQ(std::vector<std::wstring>{L"WIN-CLOSE"}, SelectIds(w, root, "body div span"));
  // The start element itself is never a match.
  EXPECT_TRUE(SelectIds(w, w.Find("cap"), ".caption").empty());
  HELEMENT body = nullptr;
  HTMLayoutSelectElements(root, "body", &First, &body);
  ASSERT_TRUE(body);
  EXPECT_EQ("body", Tag(body));
  // A malformed selector is refused.
  std::vector<HELEMENT> none;
  EXPECT_NE(HLDOM_OK, HTMLayoutSelectElements(root, "div[", &Collect, &none));
}

// Each selector runs below #list, whose children are p1 to p4, a1 and a2, with s1 one level deeper
// inside p3. That is why s1 turns up in cases that name no tag.
TEST(KzuiDom, NegationEmptinessAndChildPositions) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load(R"(<html><head><style>
p { display: block; margin: 0; } #list p:not(#none) { height: 7px; } #list p.a { height: 3px; }
</style></head><body><div id="list">
<p id="p1" class="a"></p><p id="p2" class="a b"> </p><p id="p3" class="b"><span id="s1"></span></p>
<p id="p4" disabled>text</p><a id="a1" type="check" checked></a><a id="a2" type="check"></a><!-- c -->
</div></body></html>)"));
  HELEMENT list = w.Find("list");
  struct Case {
    const char* selector;
    std::vector<std::wstring> ids;
  } cases[] = {
      {"p:not(.a)", {L"p3", L"p4"}},
      {"p:not(.a.b)", {L"p1", L"p3", L"p4"}},  // a compound negates as a whole
      {"p:not(.a, .b)", {L"p4"}},               // a list: none of them
      {"p:not(:disabled):not(#p1)", {L"p2", L"p3"}},
      {"a:not(:checked)", {L"a2"}},
      {":not(p):not(span)", {L"a1", L"a2"}},
      {"p:not(p)", {}},
      {"p:empty", {L"p1"}},  // a space is text, and a child element is content
      {":empty:not(p)", {L"s1", L"a1", L"a2"}},
      {"p:first-child", {L"p1"}},
      {":last-child", {L"s1", L"a2"}},  // a comment is no child
      {"p:not(:first-child):not(:last-child)", {L"p2", L"p3", L"p4"}},
      {"p:not(.a) > span, a:not([checked])", {L"s1", L"a2"}},
      {"p:not(.a .b)", {}},  // a combinator in the argument is beyond the engine: it matches nothing
  };
  // SelectIds also expects HLDOM_OK, so the negation with a combinator must be accepted and yield
  // an empty list, unlike the malformed selectors below, which must return an error.
  for (const Case& c : cases) EXPECT_EQ(c.ids, SelectIds(w, list, c.selector)) << c.selector;
  std::vector<HELEMENT> none;
  // The four cover an empty argument, a missing closing parenthesis, and a list with a gap at its
  // end or at its start.
  for (const char* malformed : {"p:not()", "p:not(.a", "p:not(.a,)", "p:not(,.a)"})
    EXPECT_NE(HLDOM_OK, HTMLayoutSelectElements(list, malformed, &Collect, &none)) << malformed;
  // A refused selector must not have reported elements before the error was noticed.
  EXPECT_TRUE(none.empty());
  // A negation weighs as its argument: the id in it outweighs the later rule's class.
  RECT p1 = w.Box(w.Find("p1"), ROOT_RELATIVE | BORDER_BOX);
  // Both rules match p1. Counted as ids, classes and tags, the :not rule weighs 2,0,1 against
  // 1,1,1 and gives 7px. If the argument did not count, it would weigh 1,0,1 and the later rule
  // would give 3px.
  EXPECT_EQ(7, p1.bottom - p1.top);
}

// Covers the wide-character overload, which takes a callback object in place of a function and a
// param.
TEST(KzuiDom, WideSelectionWithACallbackObjectRunsToTheEnd) {
  class Ids : public htmlayout::dom::callback {
   public:
    // False means carry on, like FALSE from Collect. If it stopped the walk, r2 would be missing
    // from the ids.
    bool on_element(HELEMENT he) override {
      LPCWSTR id = nullptr;
      HTMLayoutGetAttributeByName(he, "id", &id);
      // A missing id comes back as a null pointer, which must not be used to construct a
      // std::wstring.
      ids.push_back(id ? id : L"");
      return false;
    }
    std::vector<std::wstring> ids;
  } cb;
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load(kMenuPage));
  EXPECT_EQ(HLDOM_OK, HTMLayoutSelectElementsW(w.Root(), L"a[name='reason']", &cb));
  EXPECT_EQ((std::vector<std::wstring>{L"r1", L"r2"}), cb.ids);
}

// The markup has no html or body start tag, mixes quoted and bare attribute values, puts spaces
// around an equals sign and closes a tag that was never opened. Loading must succeed all the same.
TEST(KzuiDom, LenientParsingOfEntitiesUnclosedTagsAndUtf8) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load(u8"<title>T&amp;&quot;x&quot; &#x4E2D;&#25991;</title>"
                     u8"<div id=a class=c1 data-x = 'q' empty=\"\" flag>one<p id=p1>two<p id=p2>three</div>"
                     u8"<ul id=list><li>a<li>b</ul><span id=cn>中文 \xEF\xBB\xBFtext</span><br><img id=i src=x.png>"
                     u8"<textarea id=t>&lt;b&gt; raw</textarea></unknown></div></body>"));
  HELEMENT title = nullptr;
  HTMLayoutSelectElements(w.Root(), "title", &First, &title);
  ASSERT_TRUE(title);
  // One character is written in hex and one in decimal: 25991 is 0x6587, the second character
  // expected here.
  EXPECT_EQ(L"T&\"x\" \u4E2D\u6587", w.Text(title));
  HELEMENT a = w.Find("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(L"c1", w.Attr(a, "class"));
  EXPECT_EQ(L"q", w.Attr(a, "data-x"));
  EXPECT_EQ(L"", w.Attr(a, "empty"));
  // An attribute without a value reads as an empty string, the same as empty="". Just the one that
  // is absent reads as null.
  EXPECT_EQ(L"", w.Attr(a, "flag"));
  EXPECT_EQ(L"<null>", w.Attr(a, "missing"));
  // An unclosed <p> ends at the next one; both stay inside the div.
  HELEMENT p2 = w.Find("p2");
  HELEMENT parent = nullptr;
  HTMLayoutGetParentElement(p2, &parent);
  EXPECT_EQ(a, parent);
  EXPECT_EQ(L"two", w.Text(w.Find("p1")));
  UINT items = 0;
  HTMLayoutGetChildrenCount(w.Find("list"), &items);
  // The second li ends the first, so both are children of the ul; nested, they would count as 1.
  EXPECT_EQ(2u, items);
  // UTF-8 decoded; a stray byte-order mark is dropped.
  EXPECT_EQ(L"\u4E2D\u6587 text", w.Text(w.Find("cn")));
  EXPECT_EQ(L"<b> raw", w.Text(w.Find("t")));
  EXPECT_EQ("img", Tag(w.Find("i")));
  // The root has no parent.
  HELEMENT none = w.Root();
  // The variable starts as the root itself, so a call that left it untouched would fail the check.
  HTMLayoutGetParentElement(w.Root(), &none);
  EXPECT_EQ(nullptr, none);
}

TEST(KzuiDom, AttributesNullVersusEmptyAndCaseSensitiveNames) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load("<div id=install_div advanceView=hide></div>"));
  HELEMENT d = w.Find("install_div");
  ASSERT_TRUE(d);
  EXPECT_EQ(L"hide", w.Attr(d, "advanceView"));
  EXPECT_EQ(L"<null>", w.Attr(d, "advanceview"));
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetAttributeByName(d, "alert", L"exit"));
  EXPECT_EQ(L"exit", w.Attr(d, "alert"));
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetAttributeByName(d, "alert", L""));
  EXPECT_EQ(L"", w.Attr(d, "alert"));
  // Null removes the attribute, while the empty string above keeps it with an empty value.
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetAttributeByName(d, "alert", nullptr));
  EXPECT_EQ(L"<null>", w.Attr(d, "alert"));
  HELEMENT found = nullptr;
  // Attribute values are compared with case too: "INSTALL_DIV" does not find install_div, so First
  // never runs and found stays null.
  HTMLayoutVisitElements(w.Root(), nullptr, "id", L"INSTALL_DIV", &First, &found, 0);
  EXPECT_EQ(nullptr, found);
}

TEST(KzuiDom, StatesFromMarkupAndCalls) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load("<a type=check id=on checked>x</a><a type=check id=off>y</a>"
                     "<button id=b disabled>b</button><div id=d style='display:none'><i id=hidden></i></div>"));
  EXPECT_TRUE(w.State(w.Find("on")) & STATE_CHECKED);
  EXPECT_FALSE(w.State(w.Find("off")) & STATE_CHECKED);
  EXPECT_TRUE(w.State(w.Find("b")) & STATE_DISABLED);
  HELEMENT off = w.Find("off");
  // The second argument holds the state bits to set, the third those to clear; the call further
  // down swaps them to undo this one.
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementState(off, STATE_CHECKED, 0, TRUE));
  EXPECT_TRUE(w.State(off) & STATE_CHECKED);
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementState(off, 0, STATE_CHECKED, TRUE));
  EXPECT_FALSE(w.State(off) & STATE_CHECKED);
  // The disabled state follows the attribute after loading as well: taking the attribute away
  // clears the bit.
  HTMLayoutSetAttributeByName(w.Find("b"), "disabled", nullptr);
  EXPECT_FALSE(w.State(w.Find("b")) & STATE_DISABLED);
  // Elements that are not displayed are found, and their state is writable.
  HELEMENT hidden = w.Find("hidden");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementState(hidden, STATE_DISABLED, 0, TRUE));
  EXPECT_TRUE(w.State(hidden) & STATE_DISABLED);
  EXPECT_TRUE(w.events.empty()) << "programmatic changes fire no events";
}

TEST(KzuiDom, InnerTextAndHtmlReplaceTheContent) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load("<div id=list><b id=old>x</b></div><span id=s>a</span>"));
  HELEMENT s = w.Find("s");
  std::wstring text = L"<b>4 GB</b>";
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementInnerText16(s, text.c_str(), static_cast<UINT>(text.size())));
  EXPECT_EQ(text, w.Text(s));
  // Starts at 1 so that the 0 expected below has to come from the call.
  UINT n = 1;
  HTMLayoutGetChildrenCount(s, &n);
  EXPECT_EQ(0u, n) << "plain text is not parsed";

  HELEMENT list = w.Find("list");
  HELEMENT old = w.Find("old");
  // The use must be taken before the content is replaced. Without it nothing would keep the
  // element alive once the list drops it, and the reads through old further down would be invalid.
  HTMLayout_UseElement(old);
  std::string lines = u8"<div><a type=\"check\" id=\"o1\" checked>Offer \"one\"</a><span class=\"note\"> [ x ]</span></div>"
                      u8"<div><a type=\"check\" id=\"o2\" checked>Two<a id=\"BindLicense\" type=\"button\" href=\"#\">L</a></div>";
  // The size is in bytes of the UTF-8 text, not in characters.
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementHtml(list, reinterpret_cast<LPCBYTE>(lines.data()),
                                              static_cast<DWORD>(lines.size()), SIH_REPLACE_CONTENT));
  HTMLayoutGetChildrenCount(list, &n);
  EXPECT_EQ(2u, n);
  EXPECT_EQ(nullptr, w.Find("old"));
  EXPECT_TRUE(w.State(w.Find("o1")) & STATE_CHECKED);
  EXPECT_TRUE(w.State(w.Find("o2")) & STATE_CHECKED);
  EXPECT_EQ(L"Offer \"one\" [ x ]TwoL", w.Text(list));
  // The removed element lives on while it is used, outside any document.
  HELEMENT parent = list;
  // The parent starts as the list, so the null expected next must have been written by the call.
  HTMLayoutGetParentElement(old, &parent);
  EXPECT_EQ(nullptr, parent);
  EXPECT_EQ(L"x", w.Text(old));
  // Gives back the use taken above; old must not be touched after this.
  HTMLayout_UnuseElement(old);
  // Length 0 is valid input and leaves the list without children.
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementHtml(list, reinterpret_cast<LPCBYTE>(""), 0, SIH_REPLACE_CONTENT));
  HTMLayoutGetChildrenCount(list, &n);
  EXPECT_EQ(0u, n);
}

TEST(KzuiDom, HandlesOutliveTheirWindowAndNullIsRefused) {
  // Declared outside the block so that the handles are still there after the window is destroyed.
  HELEMENT root = nullptr, body = nullptr, item = nullptr;
  {
    TestWindow w(300, 200);
    ASSERT_TRUE(w.Load("<body id=b><div id=x>text</div></body>"));
    root = w.Root();
    HTMLayoutSelectElements(root, "body", &First, &body);
    item = w.Find("x");
    // Borrow, use twice, release once: the document still holds the element.
    EXPECT_EQ(HLDOM_OK, HTMLayout_UseElement(root));
    EXPECT_EQ(HLDOM_OK, HTMLayout_UseElement(body));
    EXPECT_EQ(HLDOM_OK, HTMLayout_UseElement(item));
    EXPECT_EQ(HLDOM_OK, HTMLayout_UnuseElement(root));
    // Root has now been used twice and released once, which leaves one use, the same as body and
    // item. The three releases at the end of the test match these.
    EXPECT_EQ(HLDOM_OK, HTMLayout_UseElement(root));
  }
  // The window and its document are gone; the handles still answer.
  EXPECT_EQ(L"text", [&] {
    // The test window is gone, so the text is read straight through the C interface.
    LPCWSTR t = nullptr;
    HTMLayoutGetElementInnerText16(item, &t);
    return std::wstring(t ? t : L"");
  }());
  // The odd values show whether a refused call writes to the rectangle: left must still be 1.
  RECT r = {1, 2, 3, 4};
  EXPECT_NE(HLDOM_OK, HTMLayoutGetElementLocation(body, &r, ROOT_RELATIVE | CONTENT_BOX));
  EXPECT_EQ(1, r.left);
  // A non-null start value proves that the call itself stores null for an element without a
  // window.
  HWND hwnd = reinterpret_cast<HWND>(1);
  HTMLayoutGetElementHwnd(body, &hwnd);
  EXPECT_EQ(nullptr, hwnd);
  EXPECT_EQ(HLDOM_OK, HTMLayout_UnuseElement(item));
  EXPECT_EQ(HLDOM_OK, HTMLayout_UnuseElement(body));
  EXPECT_EQ(HLDOM_OK, HTMLayout_UnuseElement(root));
  EXPECT_NE(HLDOM_OK, HTMLayout_UseElement(nullptr));
  EXPECT_NE(HLDOM_OK, HTMLayout_UnuseElement(nullptr));
}

TEST(KzuiDom, VisitElementsFindsHiddenElementsAndHonoursDepth) {
  TestWindow w(300, 200);
  ASSERT_TRUE(w.Load("<div id=outer style='display:none'><div id=inner><span id=x>1</span></div></div>"
                     "<span id=x>2</span>"));
  // Both spans have the id x. The text "1" shows that the earlier one wins even though it lies in
  // a box that is not displayed.
  HELEMENT x = w.Find("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(L"1", w.Text(x));
  std::vector<HELEMENT> spans;
  // Without an attribute name the tag alone decides. Depth 0 sets no limit here, since the span
  // two levels inside #outer is found as well.
  HTMLayoutVisitElements(w.Root(), "span", nullptr, nullptr, &Collect, &spans, 0);
  EXPECT_EQ(2u, spans.size());
  std::vector<HELEMENT> shallow;
  // A null value accepts any value of the attribute. Depth 1 stops at the direct children, so
  // inner is reported and the span below it is not.
  HTMLayoutVisitElements(w.Find("outer"), nullptr, "id", nullptr, &Collect, &shallow, 1);
  ASSERT_EQ(1u, shallow.size());
  EXPECT_EQ(L"inner", w.Attr(shallow[0], "id"));
}

TEST(KzuiDom, ValuesOwnTheirStrings) {
  VALUE v;
  ValueInit(&v);
  INT n = 7;
  // A freshly initialised value holds no integer, so reading one must report a type mismatch.
  EXPECT_EQ(static_cast<UINT>(HV_INCOMPATIBLE_TYPE), ValueIntData(&v, &n));
  ValueIntDataSet(&v, 42, T_INT, 0);
  EXPECT_EQ(static_cast<UINT>(HV_OK), ValueIntData(&v, &n));
  EXPECT_EQ(42, n);
  // A boolean is normalised when stored: 5 reads back as 1.
  ValueIntDataSet(&v, 5, T_BOOL, 0);
  EXPECT_EQ(static_cast<UINT>(HV_OK), ValueIntData(&v, &n));
  EXPECT_EQ(1, n);
  ValueStringDataSet(&v, L"abc", 3, 0);
  VALUE copy;
  ValueInit(&copy);
  ValueCopy(&copy, &v);
  // The original is cleared before the copy is read, so the copy must hold characters of its own.
  ValueClear(&v);
  LPCWSTR chars = nullptr;
  UINT len = 0;
  EXPECT_EQ(static_cast<UINT>(HV_OK), ValueStringData(&copy, &chars, &len));
  EXPECT_EQ(std::wstring(L"abc"), std::wstring(chars, len));
  ValueIntDataSet(&copy, -3, T_INT, 0);
  // Converts the value in place: the integer -3 becomes the string "-3", which the next call can
  // read.
  ValueToString(&copy);
  ValueStringData(&copy, &chars, &len);
  EXPECT_EQ(std::wstring(L"-3"), std::wstring(chars, len));
  ValueClear(&copy);
}

// The loop opens 40000 elements and closes none of them. Code that recursed once per level without
// a cap could run out of stack while parsing, laying out or destroying such a tree.
TEST(KzuiDom, HostileNestingIsCappedAndStillLaidOut) {
  TestWindow w(300, 200);
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<div><span>";
  html += "<b id=deep>end</b>";
  ASSERT_TRUE(w.Load(html));
  HELEMENT deep = w.Find("deep");
  ASSERT_TRUE(deep);
  std::wstring all = w.Text(w.Root());
  // The text must have at least three characters, or the position would wrap around and substr
  // would throw.
  EXPECT_EQ(L"end", all.substr(all.size() - 3)) << "the text stays, at the capped depth";
  int depth = 0;
  // Counts deep itself and each ancestor including the root, and ends when the root's parent comes
  // back as null.
  for (HELEMENT e = deep; e; HTMLayoutGetParentElement(e, &e)) ++depth;
  EXPECT_LE(depth, 130);
  RECT r = w.Box(deep, ROOT_RELATIVE | BORDER_BOX);
  EXPECT_GE(r.left, 0);
  // The same nesting again as a fragment, inside one more element, because setting HTML on an
  // element is a second way in for deep markup.
  std::string offer = "<a type=check id=o1 checked>" + html + "</a>";
  HELEMENT body = nullptr;
  HTMLayoutSelectElements(w.Root(), "body", &First, &body);
  EXPECT_EQ(HLDOM_OK, HTMLayoutSetElementHtml(body, reinterpret_cast<LPCBYTE>(offer.data()),
                                              static_cast<DWORD>(offer.size()), SIH_REPLACE_CONTENT));
  EXPECT_TRUE(w.Find("o1"));
  // No result is checked; the test passes if the update of the replaced deep tree returns.
  HTMLayoutUpdateElementEx(w.Root(), 0x8033);
}
