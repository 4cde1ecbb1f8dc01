// Hostile pages: legal markup and style sheets made to exhaust the engine (nesting thousands deep, selectors
// whose matching could try every chain of elements, numbers that are not numbers). Each page loads, lays out
// and paints on a thread with the stack that an installer's UI thread has on Windows, and the sane rules around
// the hostile ones still apply. A page that hangs shows as the test's timeout.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "foundation/scoped_file.h"
#include "platform/kzui/htmlayout.h"
#include "platform/kzui/kzui_test_window.h"
#include "tests/screen_capture.h"

using harbex_test::ScreenPixel;
using kzui_test::TestWindow;

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

BOOL CALLBACK KeepFirst(HELEMENT he, LPVOID param) {
  *static_cast<HELEMENT*>(param) = he;
  return TRUE;
}

const DWORD kBodyFinished = 0xB0D7;

DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<const std::function<void()>*>(body))();
  return kBodyFinished;
}

// Runs body on a thread of its own whose stack is Windows' default for a program's main thread (1 MiB), and
// waits for it: a recursion that the UI thread could not afford overflows here as well, and ends the thread
// before the body has finished.
void OnUiThreadStack(const std::function<void()>& body) {
  ScopedFile thread(CreateThread(nullptr, 1 << 20, &RunBody, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  ASSERT_TRUE(thread.valid());
  WaitForSingleObject(thread.get(), INFINITE);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(kBodyFinished, code) << "the body did not finish";
}

// Lets a shown window paint what it was given.
void Settle(TestWindow& w) {
  for (int i = 0; i < 5; ++i) {
    UpdateWindow(w.hwnd());
    w.Pump();
    Sleep(20);
  }
}

// The number of the element's ancestors.
int Depth(HELEMENT e) {
  int depth = 0;
  for (HELEMENT parent = nullptr; HTMLayoutGetParentElement(e, &parent) == HLDOM_OK && parent; e = parent) ++depth;
  return depth;
}

int Height(const TestWindow& w, const char* id) {
  RECT r = w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX);
  return r.bottom - r.top;
}

// Sane rules before and after the hostile part of a sheet, and the same kinds of rule (a negation, nested
// media blocks) at the depths that pages use.
const char kSaneHead[] = "#x { height: 7px } #before { height: 11px }\n";
const char kSaneTail[] =
    "\n#after { height: 13px }\n"
    "div:not(:not(#negated)) { height: 17px }\n"
    "@media screen { @media screen, print { @media screen { #nested { height: 19px } } } }\n";
const char kSaneBody[] =
    "<div id=before></div><div id=x>x</div><div id=negated></div><div id=nested></div><div id=after></div>";

void ExpectSaneRules(const TestWindow& w, const std::string& what) {
  EXPECT_EQ(11, Height(w, "before")) << what;
  EXPECT_EQ(13, Height(w, "after")) << what;
  EXPECT_EQ(17, Height(w, "negated")) << what;
  EXPECT_EQ(19, Height(w, "nested")) << what;
}

}  // namespace

TEST(KzuiHostile, SheetsNestedPastASaneDepthDropTheirDeepRulesAndKeepTheRest) {
  const int n = 5000;
  const struct {
    const char* name;
    std::string sheet;
  } cases[] = {
      {"nested negations", "div" + Repeat(":not(", n) + "#x" + Repeat(")", n) + " { height: 99px }"},
      {"negations nested in a list",
       "div" + Repeat(":not(.none, ", n) + "#x" + Repeat(")", n) + " { height: 99px }"},
      {"nested media blocks", Repeat("@media screen { ", n) + "#x { height: 99px }" + Repeat(" }", n)},
      {"nested media blocks with rules at every level",
       Repeat("@media screen { #before { height: 11px } ", n) + Repeat("}", n)},
      {"many empty media blocks", Repeat("@media print { } ", 20000)},
      {"many unknown at-rules with blocks", Repeat("@font-face { font-family: f } ", 20000)},
  };
  OnUiThreadStack([&] {
    for (const auto& c : cases) {
      TestWindow w(400, 300);
      ASSERT_TRUE(w.Load("<style>" + std::string(kSaneHead) + c.sheet + kSaneTail + "</style>" + kSaneBody)) << c.name;
      ExpectSaneRules(w, c.name);
      EXPECT_EQ(7, Height(w, "x")) << c.name << ": a rule past the depth is dropped";
    }
  });
}

TEST(KzuiHostile, LongSelectorsOverDeepAndWideTreesMatchWithoutTryingEveryChainOfElements) {
  // The leftmost compound of the first selectors (.b) matches nothing. A failure rules out the other ancestors
  // and siblings it fails for as well, so the matcher does not try every chain of .a elements the rest could
  // lie on (a number that grows as the tree's depth or width to the power of the compounds).
  std::string eight = ".a .a .a .a .a .a .a .a";
  std::string siblings = ".a ~ .a ~ .a ~ .a ~ .a ~ .a ~ .a ~ .a";
  std::string sheet = std::string(kSaneHead) +
                      ".b " + eight + " { height: 99px }\n"
                      ".b ~ " + siblings + " { height: 99px }\n"
                      ".b > .a " + eight + " { height: 99px }\n"
                      ".b ~ .a .a ~ .a .a ~ .a .a ~ .a .a { height: 99px }\n"
                      ".b + .a ~ .a .a + .a ~ .a .a > .a ~ .a { height: 99px }\n"
                      // Selectors of more compounds than a sane number are dropped, also where they would match.
                      + Repeat(".a ~ ", 100) + "#last { height: 99px }\n"
                      + Repeat(".a + ", 100) + "#last { height: 99px }\n"
                      + Repeat(".a ", 100) + "#deepest { height: 99px }\n"
                      + Repeat("* ~ ", 5000) + "#last { height: 99px }\n"
                      // The same shapes do match where elements stand for their ends.
                      "#deep " + eight + " #deepest { height: 21px }\n"
                      "#first ~ " + siblings + " ~ #last { height: 23px }\n" +
                      kSaneTail;
  std::string page = "<style>" + sheet + "</style>" + kSaneBody +
                     "<div id=deep class=a>" + Repeat("<div class=a>", 3000) + "<div class=a id=deepest>d</div>" +
                     Repeat("</div>", 3001) + "<div id=row><p id=first class=a>f</p>" +
                     Repeat("<p class=a>s</p>", 3000) + "<p class=a id=last>l</p></div>";
  OnUiThreadStack([&] {
    TestWindow w(400, 300);
    ASSERT_TRUE(w.Load(page));
    ExpectSaneRules(w, "long selectors");
    EXPECT_EQ(21, Height(w, "deepest"));
    EXPECT_EQ(23, Height(w, "last"));
    EXPECT_NE(99, Height(w, "first"));
    HELEMENT found = nullptr;
    EXPECT_EQ(HLDOM_OK, HTMLayoutSelectElementsW(
                            w.Root(), (L".b " + std::wstring(eight.begin(), eight.end())).c_str(), &KeepFirst,
                            &found));
    EXPECT_EQ(nullptr, found) << "the engine's own selection matches nothing either";
  });
}

TEST(KzuiHostile, NumbersThatAreNotFiniteAreInvalidAndTheEarlierValueStays) {
  // A colour and an opacity each given a number that is not one after a sound value; shown in the lower right
  // corner, as the render tests are, so that the pixels can be read.
  const struct {
    const char* color;
    const char* opacity;
  } cases[] = {
      {"rgb(nan, 0, 0)", "nan"},
      {"rgb(0, nan, 0)", "-nan"},
      {"rgba(0, 0, 0, nan)", "inf"},
      {"rgb(inf, 0, 0)", "-inf"},
      {"rgb(-infinity, 0, 0)", "infinity"},
      {"rgb(1e999, 0, 0)", "1e999"},
      {"rgb(nan% 0% 0%)", "nan%"},
      {"hsl(nan, 100%, 50%)", "NAN"},
      {"hsl(inf, 100%, 50%)", "-1e999"},
      {"hsla(0, nan%, 50%, 1)", "nan"},
      {"hsla(120, 100%, 25%, nan)", "nan"},
  };
  OnUiThreadStack([&] {
    for (const auto& c : cases) {
      std::string page = std::string("<style>html, body { margin: 0 }\n") +
                         "#box { width: 60px; height: 40px; background-color: rgb(0, 128, 0) }\n"
                         "#box { background-color: " + c.color + " }\n"
                         "#veil { height: 40px; background: #0000FF; opacity: 1 }\n"
                         "#veil { opacity: " + c.opacity + " }\n"
                         "</style><div id=box></div><div id=veil></div>";
      TestWindow w(60, 80, false, true, 1180, 900);
      ASSERT_TRUE(w.Load(page)) << c.color;
      Settle(w);
      EXPECT_EQ(0x008000u, ScreenPixel(w.hwnd(), 30, 20)) << c.color << " leaves the earlier colour";
      EXPECT_EQ(0x0000FFu, ScreenPixel(w.hwnd(), 30, 60)) << "opacity: " << c.opacity << " leaves the earlier one";
    }
  });
}

TEST(KzuiHostile, ThousandsOfNestedElementsLayOutAndPaintWithinTheUiThreadsStack) {
  // Every kind of box the layout and the painter recurse through, nested far past any page's depth: the box
  // after the nest is laid out, and the one painted after it shows.
  const struct {
    const char* name;
    const char* open;
    const char* close;
  } kinds[] = {
      {"blocks", "<div style='padding-left: 1px'>", "</div>"},
      {"inlines", "<span style='padding: 0 1px; border-left: 1px solid'>", "</span>"},
      {"inline blocks", "<b style='display: inline-block; width: auto'>", "</b>"},
      {"floats", "<div style='float: left'>", "</div>"},
      {"positioned", "<div style='position: relative; left: 0; z-index: 1'>", "</div>"},
      {"absolute", "<div style='position: absolute; left: 0; top: 0'>", "</div>"},
      {"clipping rounded", "<div style='overflow: hidden; border-radius: 2px; opacity: 0.99'>", "</div>"},
      {"scrolling", "<div style='overflow: auto; max-height: 1000px'>", "</div>"},
      {"list", "<ul><li>", "</li></ul>"},
      {"mixed", "<span><b style='display: inline-block'><div style='float: left; position: relative; overflow: hidden; "
                "border-radius: 1px'><div style='position: absolute'>", "</div></div></b></span>"},
      {"unclosed", "<div>", ""},
  };
  const int n = 10000;
  OnUiThreadStack([&] {
    for (const auto& k : kinds) {
      std::string page = "<style>html, body { margin: 0 } #after { height: 20px }"
                         "#mark { position: absolute; left: 0; top: 100px; width: 200px; height: 20px; z-index: 9;"
                         "background: #C00000 }</style>" +
                         Repeat(k.open, n) + "<i>inner</i>" + Repeat(k.close, n) + "<div id=after></div><div id=mark></div>";
      TestWindow w(200, 120, false, true, 1080, 900);
      ASSERT_TRUE(w.Load(page)) << k.name;
      Settle(w);
      // What lies past the sane depth is kept, at that depth.
      EXPECT_NE(std::wstring::npos, w.Text(w.Root()).find(L"inner")) << k.name;
      RECT after = w.Box(w.Find("after"), ROOT_RELATIVE | BORDER_BOX);
      EXPECT_EQ(20, after.bottom - after.top) << k.name;
      EXPECT_GE(HTMLayoutGetMinWidth(w.hwnd()), 0) << k.name;
      EXPECT_GT(HTMLayoutGetMinHeight(w.hwnd(), 200), 0) << k.name;
      EXPECT_EQ(0xC00000u, ScreenPixel(w.hwnd(), 100, 110)) << k.name << ": painted";
    }
  });
}

TEST(KzuiHostile, FragmentsSetIntoTheDeepestElementAgainAndAgainNestNoDeeperThanAPage) {
  // A host that sets the inner HTML of the deepest element many times over builds the tree no deeper than a
  // page of thousands of nested elements makes it.
  OnUiThreadStack([] {
    TestWindow page(200, 120);
    ASSERT_TRUE(page.Load(Repeat("<div>", 10000) + "<p id=tip>deepest</p>"));
    int deepest = Depth(page.Find("tip"));
    TestWindow w(200, 120, false, true, 1080, 900);
    ASSERT_TRUE(w.Load("<style>html, body { margin: 0 } #after { height: 20px; background: #C00000 }</style>"
                       "<div id=tip0></div><div id=after></div>"));
    HELEMENT tip = w.Find("tip0");
    for (int round = 1; round <= 100; ++round) {
      std::string id = "tip" + std::to_string(round);
      std::string fragment = Repeat("<div style='padding-left: 1px'>", 300) + "<p id=" + id + ">" + id + "</p>";
      ASSERT_EQ(HLDOM_OK, HTMLayoutSetElementHtml(tip, reinterpret_cast<LPCBYTE>(fragment.data()),
                                                  static_cast<DWORD>(fragment.size()), SIH_APPEND_AFTER_LAST));
      if (HELEMENT deeper = w.Find(id.c_str())) tip = deeper;
    }
    EXPECT_LE(Depth(tip), deepest);
    HTMLayoutUpdateElement(w.Root(), TRUE);
    Settle(w);
    RECT after = w.Box(w.Find("after"), ROOT_RELATIVE | BORDER_BOX);
    EXPECT_EQ(20, after.bottom - after.top);
    EXPECT_EQ(0xC00000u, ScreenPixel(w.hwnd(), 100, after.top + 10));
  });
}
