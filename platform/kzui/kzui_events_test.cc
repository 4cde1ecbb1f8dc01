// Events from real mouse and key messages: one unflagged behaviour event per action, the behaviour element as
// target, checkbox state before its click, nothing from disabled elements or from programmatic changes, keys
// while an edit has the focus, the edit's methods and its context menu.
#include <gtest/gtest.h>

#include <string>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/htmlayout_behavior.h"
#include "platform/kzui/kzui_test_window.h"

using kzui_test::RecordedEvent;
using kzui_test::TestWindow;

namespace {

// A raw string, so each backslash in the markup is a single character; the tests compare against
// the same text with the backslash doubled. The rows have fixed heights, so changing an element's
// content does not move the rows below it. The starting state matters too: start_use begins
// disabled, r1 begins checked, and the edit names ctx as its menu.
const char kPage[] = R"(<html><head><style>
body { margin: 0; font: 12px Tahoma; }
div, a, button { display: block; height: 20px; margin: 2px; }
#inst_directory { width: 200px; height: 20px; }
menu li { height: 18px; }
#hover:hover { height: 40px; }
#progress { width: 100px; height: 10px; }
</style></head><body>
<div id="start_install" type="button"><span id="inner">Start</span></div>
<a id="accept_license" type="check">I accept</a>
<button id="start_use" disabled="disabled">Use</button>
<input id="cb" type="checkbox">
<a name="reason" type="radio" id="r1" checked>One</a><a name="reason" type="radio" id="r2">Two</a>
<input id="inst_directory" value="C:\Program Files\Torvane\" menu="#ctx">
<menu id="ctx"><li id="i_copy" kz_command="copy">Copy</li><li id="i_paste" kz_command="paste">Paste</li></menu>
<div id="BTN_CLOSE">x</div>
<div id="hover">h</div><progress id="progress"></progress>
</body></html>)";

// Googletest builds a new fixture for each test, so the window, its recorded events and the answer
// callback never carry over. A failed load is fatal in SetUp, which keeps the test body from
// running against an empty page.
struct Fixture : ::testing::Test {
  Fixture() : w(400, 300, false, true) {}
  void SetUp() override { ASSERT_TRUE(w.Load(kPage)); }
  // Gives the first direct child window of class EDIT, or null when there is none, so callers
  // assert the result before sending messages to it. The layout query has to come before the
  // search.
  HWND Edit() {
    RECT r = w.Box(w.Find("inst_directory"), 0x01);  // lays out, which makes the native edit
    (void)r;
    return FindWindowExW(w.hwnd(), nullptr, L"EDIT", nullptr);
  }
  // Masks off bit 15 before comparing, so an event and its flagged twin count alike: a result of 1
  // also proves that no twin was recorded. Counts run over everything since the window was made,
  // because no test clears the list; later expectations are therefore running totals.
  int Count(UINT group, UINT code) {
    int n = 0;
    for (const RecordedEvent& e : w.events) n += (e.group == group && (e.code & 0x7FFF) == code) ? 1 : 0;
    return n;
  }
  TestWindow w;
};

}  // namespace

// The press lands on the span inside the button, while the behaviour event has to name the button
// that holds it.
TEST_F(Fixture, ClickOnAChildReportsTheBehaviourElementOnce) {
  w.ClickCenter(w.Find("inner"));
  ASSERT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
  const RecordedEvent* click = nullptr;
  // Keeps the last behaviour event. The assertion above has already shown that there is one, so
  // the pointer is not null when it is read below.
  for (const RecordedEvent& e : w.events)
    if (e.group == HANDLE_BEHAVIOR_EVENT) click = &e;
  // Compares the raw code, since Count would have hidden a flag in bit 15.
  EXPECT_EQ(BUTTON_CLICK, click->code) << "no sinking flag on the one event";
  EXPECT_EQ(L"start_install", click->target_id);
  EXPECT_EQ(click->target, click->he);
  // The mouse events carry the element under the mouse.
  EXPECT_EQ(std::vector<std::wstring>{L"inner"}, w.EventIds(HANDLE_MOUSE, MOUSE_CLICK));
}

// Covers both markup forms of a checkbox: the link with type check and the plain input.
TEST_F(Fixture, CheckboxesToggleBeforeTheirClick) {
  HELEMENT accept = w.Find("accept_license");
  w.ClickCenter(accept);
  ASSERT_EQ(std::vector<std::wstring>{L"accept_license"}, w.EventIds(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
  // Reads the state stored with the event, which shows the box was already checked when the click
  // was reported; the next line asks the element itself afterwards. This needs the click to be the
  // last event recorded.
  EXPECT_TRUE(w.events.back().target_state & STATE_CHECKED);
  EXPECT_TRUE(w.State(accept) & STATE_CHECKED);
  // The handler's answer does not undo the toggle.
  w.answer = [](const RecordedEvent& e) { return e.group == HANDLE_BEHAVIOR_EVENT; };
  // The callback now answers true for behaviour events, and the box must still go from checked to
  // unchecked.
  w.ClickCenter(accept);
  EXPECT_FALSE(w.State(accept) & STATE_CHECKED);
  w.answer = nullptr;
  w.ClickCenter(w.Find("cb"));
  EXPECT_TRUE(w.State(w.Find("cb")) & STATE_CHECKED);
  // Two clicks on the link and one on the input; the one answered with true is recorded as well.
  EXPECT_EQ(3, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
}

TEST_F(Fixture, RadioButtonsOfOneNameKeepOneChecked) {
  // The markup checks r1, so this click has to set one button and clear another that was never
  // touched.
  w.ClickCenter(w.Find("r2"));
  EXPECT_TRUE(w.State(w.Find("r2")) & STATE_CHECKED);
  EXPECT_FALSE(w.State(w.Find("r1")) & STATE_CHECKED);
  w.ClickCenter(w.Find("r2"));
  EXPECT_TRUE(w.State(w.Find("r2")) & STATE_CHECKED) << "a second click keeps it";
  // Both clicks are reported, including the second, which changes no state.
  EXPECT_EQ((std::vector<std::wstring>{L"r2", L"r2"}), w.EventIds(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
}

TEST_F(Fixture, HoverStylesFollowTheMouse) {
  HELEMENT h = w.Find("hover");
  // Measured before any hover, when the box is 20 pixels high. The same rectangle is used again at
  // the end for aiming the mouse.
  RECT r = w.Box(h, 0x21);
  EXPECT_EQ(20, r.bottom - r.top);
  // Three pixels inside the corner stays within the box after it grows to 40, so the growth cannot
  // end the hover by itself.
  SendMessageW(w.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 3, r.top + 3));
  EXPECT_TRUE(w.State(h) & STATE_HOVER);
  EXPECT_EQ(40, w.Box(h, 0x21).bottom - w.Box(h, 0x21).top);
  // Windows posts this message just to windows that asked to track the mouse; sending it directly
  // makes the result independent of where the real cursor is.
  SendMessageW(w.hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(20, w.Box(h, 0x21).bottom - w.Box(h, 0x21).top);
  // The hovered element leaves the document: its ancestors that stay do not keep the hover.
  HELEMENT start = w.Find("start_install");
  RECT in = w.Box(w.Find("inner"), 0x21);
  // Hovering the span hovers its parent too, which is the state that must be cleared later.
  SendMessageW(w.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(in.left + 1, in.top + 1));
  EXPECT_TRUE(w.State(start) & STATE_HOVER);
  const char go[] = "Go";
  // Removes the span while the mouse is on it. The length 2 leaves out the terminating zero of the
  // array.
  HTMLayoutSetElementHtml(start, reinterpret_cast<LPCBYTE>(go), 2, SIH_REPLACE_CONTENT);
  // The old rectangle still fits: the button keeps its fixed 20-pixel height whatever it contains,
  // so the row aimed at has not moved.
  SendMessageW(w.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 3, r.top + 3));
  EXPECT_TRUE(w.State(h) & STATE_HOVER);
  EXPECT_FALSE(w.State(start) & STATE_HOVER);
}

TEST_F(Fixture, ProgressValuesAreClampedAndFireNothing) {
  HELEMENT p = w.Find("progress");
  UINT type = 0;
  HTMLayoutControlGetType(p, &type);
  EXPECT_EQ(static_cast<UINT>(CTL_PROGRESS), type);
  // Covers a value in range, one on each side of it and the upper limit: -5 comes back as 0, 250
  // as 100, while 42 and 100 stay.
  struct Case {
    INT in, out;
  } cases[] = {{42, 42}, {-5, 0}, {250, 100}, {100, 100}};
  for (const Case& c : cases) {
    VALUE v;
    ValueInit(&v);
    ValueIntDataSet(&v, c.in, T_INT, 0);
    EXPECT_EQ(HLDOM_OK, HTMLayoutControlSetValue(p, &v));
    // Cleared before the value is read back, so the answer has to come from the control and not
    // from this variable.
    ValueClear(&v);
    VALUE got;
    ValueInit(&got);
    HTMLayoutControlGetValue(p, &got);
    // -1 lies outside the range of 0 to 100, so a read that delivers nothing fails in all four
    // cases.
    INT n = -1;
    ValueIntData(&got, &n);
    EXPECT_EQ(c.out, n) << c.in;
    ValueClear(&got);
  }
  // Neither count can be negative, so a sum of zero means both are zero.
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK) + Count(HANDLE_BEHAVIOR_EVENT, EDIT_VALUE_CHANGED));
}

TEST_F(Fixture, DisabledElementsGiveNoClick) {
  HELEMENT use = w.Find("start_use");
  w.ClickCenter(use);
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
  // A null value takes the attribute away, and the same element then clicks, which shows that the
  // attribute alone had held it back.
  HTMLayoutSetAttributeByName(use, "disabled", nullptr);
  w.ClickCenter(use);
  EXPECT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
  HELEMENT start = w.Find("start_install");
  HTMLayoutSetAttributeByName(start, "disabled", L"disabled");
  w.ClickCenter(start);
  // The attribute goes before the state flag is set, so the next click tests the flag on its own.
  // The total stays at 1 through both ways of disabling.
  HTMLayoutSetAttributeByName(start, "disabled", nullptr);
  HTMLayoutSetElementState(start, STATE_DISABLED, 0, TRUE);
  w.ClickCenter(start);
  EXPECT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
  // A checkbox disabled at run time neither toggles nor clicks.
  HELEMENT accept = w.Find("accept_license");
  HTMLayoutSetAttributeByName(accept, "disabled", L"disabled");
  w.ClickCenter(accept);
  EXPECT_FALSE(w.State(accept) & STATE_CHECKED);
  EXPECT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
}

TEST_F(Fixture, LostCaptureCancelsTheClickAndMouseUpElsewhereGivesNone) {
  HELEMENT start = w.Find("start_install");
  RECT r = w.Box(start, 0x21);
  SendMessageW(w.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
  // Sent between press and release at one and the same point. Without it the pair would be an
  // ordinary click, so the lost capture is the one thing that can suppress it.
  SendMessageW(w.hwnd(), WM_CAPTURECHANGED, 0, 0);
  SendMessageW(w.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, r.top + 2));
  SendMessageW(w.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
  // The second press is released near the far corner of the 400 by 300 window, outside the button.
  // The single check below covers both sequences.
  SendMessageW(w.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(390, 290));
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
}

TEST_F(Fixture, KeysReachTheWindowWhileTheEditHasTheFocus) {
  HWND edit = Edit();
  ASSERT_TRUE(edit);
  SetFocus(edit);
  // Sent straight to the edit's window procedure, with no key translation involved; 13 and 27 are
  // the characters of Enter and Escape.
  SendMessageW(edit, WM_CHAR, 13, 0);
  SendMessageW(edit, WM_CHAR, 27, 0);
  // This list takes exact codes, while the count further down also takes flagged ones, so together
  // they rule out an extra flagged copy.
  std::vector<UINT> keys;
  for (const RecordedEvent& e : w.events)
    if (e.group == HANDLE_KEY && e.code == KEY_CHAR) keys.push_back(e.key);
  EXPECT_EQ((std::vector<UINT>{13, 27}), keys);
  // A character sent to the page's own window is recorded too and makes the third.
  SendMessageW(w.hwnd(), WM_CHAR, 27, 0);
  EXPECT_EQ(3, Count(HANDLE_KEY, KEY_CHAR));
  // A real key press into the edit, translated by the message loop, gives the character once.
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, (0x1C << 16) | 1);
  // Posted, not sent, because the message loop is what turns a key press into a character. The
  // scan code sits in bits 16 to 23 and the repeat count in the low word; a release also has bits
  // 30 and 31 set, hence 0xC01C.
  PostMessageW(edit, WM_KEYUP, VK_RETURN, (0xC01Cu << 16) | 1);
  w.Pump();
  keys.clear();
  for (const RecordedEvent& e : w.events)
    if (e.group == HANDLE_KEY && e.code == KEY_CHAR) keys.push_back(e.key);
  // In order: two characters sent to the edit, one sent to the page window, and one from the
  // translated press. Forwarding both the press and its character would show as an extra 13 at the
  // end.
  EXPECT_EQ((std::vector<UINT>{13, 27, 27, 13}), keys);
}

TEST_F(Fixture, EditTextFromMarkupMethodsAndUserChanges) {
  HELEMENT dir = w.Find("inst_directory");
  UINT type = 0;
  HTMLayoutControlGetType(dir, &type);
  EXPECT_EQ(static_cast<UINT>(CTL_EDIT), type);
  HTMLayoutControlGetType(w.Find("start_install"), &type);
  EXPECT_NE(2u, type);
  EXPECT_NE(10u, type);
  HWND edit = Edit();
  ASSERT_TRUE(edit);
  wchar_t shown[64] = {};
  GetWindowTextW(edit, shown, 64);
  EXPECT_STREQ(L"C:\\Program Files\\Torvane\\", shown);

  // Programmatic changes: attribute, inner text, SET_TEXT_VALUE. No events.
  HTMLayoutSetAttributeByName(dir, "value", L"D:\\A\\");
  // Reads the text through the element, while the following change is checked in the native
  // window, so both views have to agree with what was set.
  EXPECT_EQ(L"D:\\A\\", w.Text(dir));
  std::wstring text = L"E:\\Torvane\\";
  HTMLayoutSetElementInnerText16(dir, text.c_str(), static_cast<UINT>(text.size()));
  GetWindowTextW(edit, shown, 64);
  EXPECT_STREQ(L"E:\\Torvane\\", shown);
  TEXT_VALUE_PARAMS set = {};
  // The method identifier tells the behaviour which kind of record it has been given, so it must
  // be set before the call.
  set.methodID = SET_TEXT_VALUE;
  set.text = L"abcdef";
  set.length = 6;
  EXPECT_EQ(HLDOM_OK, HTMLayoutCallBehaviorMethod(dir, &set));
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, EDIT_VALUE_CHANGED));

  TEXT_VALUE_PARAMS get = {};
  get.methodID = GET_TEXT_VALUE;
  EXPECT_EQ(HLDOM_OK, HTMLayoutCallBehaviorMethod(dir, &get));
  // Builds the string from pointer and length together, without relying on a terminating zero.
  EXPECT_EQ(L"abcdef", std::wstring(get.text, get.length));
  // The end is exclusive: 1 to 4 selects "bcd" of "abcdef".
  SendMessageW(edit, EM_SETSEL, 1, 4);
  TEXT_SELECTION_PARAMS sel = {};
  sel.methodID = TEXT_EDIT_GET_SELECTION;
  // Positions can't be negative, so -1 shows up if the call leaves the fields unfilled.
  sel.selection_start = sel.selection_end = -1;
  EXPECT_EQ(HLDOM_OK, HTMLayoutCallBehaviorMethod(dir, &sel));
  EXPECT_EQ(1, sel.selection_start);
  EXPECT_EQ(4, sel.selection_end);

  // Capabilities: copy and cut are possible with a selection, undo is not yet.
  auto can = [&](const char* name) {
    VALUE arg;
    ValueInit(&arg);
    // A false argument asks whether the action is possible without doing it; the cut further down
    // passes true and carries it out. That the text is unchanged shows when Z is typed into it
    // later.
    ValueIntDataSet(&arg, 0, T_BOOL, 0);
    XCALL_PARAMS x = {};
    x.methodID = XCALL;
    x.method_name = name;
    x.argc = 1;
    x.argv = &arg;
    ValueInit(&x.retval);
    INT v = -1;
    EXPECT_EQ(HLDOM_OK, HTMLayoutCallBehaviorMethod(dir, &x));
    // The starting -1 would pass as a yes in the checks against 0, so the conversion's own result
    // has to be checked as well.
    EXPECT_EQ(static_cast<UINT>(HV_OK), ValueIntData(&x.retval, &v));
    ValueClear(&x.retval);
    ValueClear(&arg);
    return v;
  };
  EXPECT_NE(0, can("copy"));
  EXPECT_NE(0, can("cut"));
  EXPECT_NE(0, can("selectAll"));
  // Collapses the selection to a caret after "ab". With nothing selected copy is not possible, and
  // the later typed character goes in here.
  SendMessageW(edit, EM_SETSEL, 2, 2);
  EXPECT_EQ(0, can("copy"));

  // Unknown methods and non-edits fail and leave the record alone.
  sel.selection_start = sel.selection_end = -1;
  // The same record that worked for the edit is refused by a button, and the -1 stays in place.
  EXPECT_NE(HLDOM_OK, HTMLayoutCallBehaviorMethod(w.Find("start_install"), &sel));
  EXPECT_EQ(-1, sel.selection_start);

  // A user's typing reports one change, with the new text readable.
  std::wstring seen;
  // Reads the text from inside the event, so it proves the new text is there at the moment of the
  // report. The callback stays installed for the cut at the end.
  w.answer = [&](const RecordedEvent& e) {
    if (e.group == HANDLE_BEHAVIOR_EVENT && e.code == EDIT_VALUE_CHANGED) seen = w.Text(e.target);
    return false;
  };
  // The caret is at 2, so "ab" + "Z" + "cdef" gives "abZcdef".
  SendMessageW(edit, WM_CHAR, L'Z', 0);
  EXPECT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, EDIT_VALUE_CHANGED));
  EXPECT_EQ(L"abZcdef", seen);
  VALUE value;
  ValueInit(&value);
  EXPECT_EQ(HLDOM_OK, HTMLayoutControlGetValue(dir, &value));
  ValueToString(&value);
  LPCWSTR chars = nullptr;
  UINT n = 0;
  ValueStringData(&value, &chars, &n);
  // Copied into a string of its own before the value is cleared.
  EXPECT_EQ(L"abZcdef", std::wstring(chars, n));
  ValueClear(&value);

  // A string control value is programmatic; a cut through the edit's method is the user's: one change.
  ValueStringDataSet(&value, L"X:\\abc", 6, 0);
  EXPECT_EQ(HLDOM_OK, HTMLayoutControlSetValue(dir, &value));
  ValueClear(&value);
  EXPECT_EQ(L"X:\\abc", w.Text(dir));
  // Still the one change from typing; the value set by code added none.
  EXPECT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, EDIT_VALUE_CHANGED));
  // Selects "X:", so the cut leaves "\abc".
  SendMessageW(edit, EM_SETSEL, 0, 2);
  VALUE yes;
  ValueInit(&yes);
  ValueIntDataSet(&yes, 1, T_BOOL, 0);
  XCALL_PARAMS cut = {};
  cut.methodID = XCALL;
  cut.method_name = "cut";
  cut.argc = 1;
  cut.argv = &yes;
  ValueInit(&cut.retval);
  EXPECT_EQ(HLDOM_OK, HTMLayoutCallBehaviorMethod(dir, &cut));
  ValueClear(&cut.retval);
  ValueClear(&yes);
  EXPECT_EQ(2, Count(HANDLE_BEHAVIOR_EVENT, EDIT_VALUE_CHANGED));
  EXPECT_EQ(L"\\abc", seen);
}

TEST_F(Fixture, ContextMenuOfAnEditIsAPagePopup) {
  HELEMENT dir = w.Find("inst_directory");
  HWND edit = Edit();
  ASSERT_TRUE(edit);
  // A selection to find again once the menu has been shown.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  HELEMENT menu = w.Find("ctx");
  RECT none = {0, 0, 0, 0};
  EXPECT_NE(HLDOM_OK, HTMLayoutGetElementLocation(menu, &none, 0x21)) << "hidden until requested";
  // Starts as true so that a callback that never ran would fail the check below.
  bool visible_at_request = true;
  w.answer = [&](const RecordedEvent& e) {
    if (e.group == HANDLE_BEHAVIOR_EVENT && e.code == POPUP_REQUEST) {
      RECT r;
      visible_at_request = HTMLayoutGetElementLocation(e.target, &r, 0x21) == HLDOM_OK;
      // Changes an item during the request, before the menu is visible; the click on it later
      // shows that the change was kept.
      HTMLayoutSetElementState(w.Find("i_paste"), STATE_DISABLED, 0, TRUE);
      return true;  // handled: the menu still shows
    }
    return false;
  };
  POINT pt = {20, 150};
  // The context menu message carries screen coordinates, while boxes are reported in client
  // coordinates. Converting (20, 150) here lets the menu's corner be compared with 20 and 150
  // directly.
  ClientToScreen(w.hwnd(), &pt);
  SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), MAKELPARAM(pt.x, pt.y));
  ASSERT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, POPUP_REQUEST));
  EXPECT_FALSE(visible_at_request);
  for (const RecordedEvent& e : w.events) {
    if (e.code != POPUP_REQUEST) continue;
    // The event is recorded on the edit, and its target is the menu about to open.
    EXPECT_EQ(dir, e.he);
    EXPECT_EQ(menu, e.target);
  }
  RECT shown = w.Box(menu, 0x21);
  EXPECT_EQ(20, shown.left);
  EXPECT_EQ(150, shown.top);
  // Showing the menu keeps the edit's selection.
  TEXT_SELECTION_PARAMS sel = {};
  sel.methodID = TEXT_EDIT_GET_SELECTION;
  HTMLayoutCallBehaviorMethod(dir, &sel);
  EXPECT_EQ(1, sel.selection_start);
  EXPECT_EQ(3, sel.selection_end);

  w.answer = nullptr;
  // The first click must be silent and the second must report, so the total of 1 belongs to the
  // enabled item.
  w.ClickCenter(w.Find("i_paste"));  // disabled
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, MENU_ITEM_CLICK));
  w.ClickCenter(w.Find("i_copy"));
  ASSERT_EQ(1, Count(HANDLE_BEHAVIOR_EVENT, MENU_ITEM_CLICK));
  for (const RecordedEvent& e : w.events) {
    if (e.code != MENU_ITEM_CLICK) continue;
    // An item's click goes to the edit whose menu it is, with the item as target.
    EXPECT_EQ(dir, e.he);
    EXPECT_EQ(L"i_copy", e.target_id);
  }
  EXPECT_NE(HLDOM_OK, HTMLayoutGetElementLocation(menu, &none, 0x21)) << "closed after the click";
  EXPECT_EQ(0, Count(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK));
}

TEST_F(Fixture, EventHandlerClassDispatchesByGroup) {
  struct Handler : htmlayout::event_handler {
    // The mask given to the base is what the attach call below hands over as subscribed_to, so it
    // is written in one place.
    Handler() : event_handler(0x183) {}
    bool handle_key(HELEMENT he, KEY_PARAMS& p) override {
      keys += p.cmd == KEY_CHAR ? 1 : 0;
      return false;
    }
    bool on_mouse(HELEMENT he, HELEMENT target, UINT type, POINT, UINT, UINT) override {
      if (type == MOUSE_CLICK) {
        LPCWSTR id = nullptr;
        HTMLayoutGetAttributeByName(target, "id", &id);
        // An element without an id leaves the pointer null, so it is tested before a string is
        // built from it.
        if (id && std::wstring(id) == L"BTN_CLOSE") ++closes;
      }
      return false;
    }
    bool on_event(HELEMENT he, HELEMENT target, UINT type, UINT) override {
      clicks += type == BUTTON_CLICK ? 1 : 0;
      return false;
    }
    int keys = 0, closes = 0, clicks = 0;
  } handler;
  ASSERT_EQ(HLDOM_OK, HTMLayoutWindowAttachEventHandler(w.hwnd(), &htmlayout::event_handler::element_proc, &handler,
                                                        handler.subscribed_to));
  // A plain div gives just a mouse click, while start_install also gives a behaviour click, so
  // closes and clicks each end at 1.
  w.ClickCenter(w.Find("BTN_CLOSE"));
  w.ClickCenter(w.Find("start_install"));
  SendMessageW(w.hwnd(), WM_CHAR, 13, 0);
  EXPECT_EQ(1, handler.closes);
  EXPECT_EQ(1, handler.clicks);
  EXPECT_EQ(1, handler.keys);
  // The handler is a local of the test and the window belongs to the fixture, which lives longer,
  // so it must be detached before it goes out of scope.
  HTMLayoutWindowDetachEventHandler(w.hwnd(), &htmlayout::event_handler::element_proc, &handler);
}

TEST(KzuiLabels, ALabelClicksItsControlOrFocusesItsEdit) {
  TestWindow w(400, 300, false, true);
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 12px Tahoma; }
label, a, div { display: block; height: 20px; margin: 2px; }
</style></head><body>
<label id="l_for" for="cb">Shortcut</label><a id="cb" type="check"></a>
<label id="l_wrap"><span id="l_wrap_text">Wrapped</span> <input type="checkbox" id="inner"></label>
<label id="l_radio" for="r2">Two</label><a name="reason" type="radio" id="r1" checked>One</a><a name="reason" type="radio" id="r2">Two</a>
<label id="l_button" for="go">Go</label><div id="go" type="button">Go</div>
<label id="l_edit" for="folder">Folder</label><input id="folder" value="C:\">
<label id="l_disabled" for="off">Off</label><a id="off" type="check" disabled></a>
<label id="l_text" for="plain">Plain</label><div id="plain">text</div>
<a id="outer" type="check"><label id="l_empty">no control</label></a>
</body></html>)"));
  // Lists the ids of all clicks so far, oldest first, so each later expectation repeats the
  // earlier entries.
  auto clicks = [&] { return w.EventIds(HANDLE_BEHAVIOR_EVENT, BUTTON_CLICK); };
  auto checked = [&](const char* id) { return (w.State(w.Find(id)) & STATE_CHECKED) != 0; };

  // A label's click is its control's: toggled before its one BUTTON_CLICK, as a click on it gives.
  w.ClickCenter(w.Find("l_for"));
  ASSERT_EQ(std::vector<std::wstring>{L"cb"}, clicks());
  EXPECT_TRUE(w.events.back().target_state & STATE_CHECKED);
  EXPECT_EQ(w.events.back().target, w.events.back().he);
  w.ClickCenter(w.Find("l_for"));
  EXPECT_FALSE(checked("cb"));
  w.ClickCenter(w.Find("l_wrap_text"));
  EXPECT_TRUE(checked("inner"));
  // The click hits the box and also passes through the label around it. Passing it on again would
  // toggle twice and leave the box checked.
  w.ClickCenter(w.Find("inner"));  // the control itself, inside its label: once, not twice
  EXPECT_FALSE(checked("inner"));
  w.ClickCenter(w.Find("l_radio"));
  EXPECT_TRUE(checked("r2"));
  EXPECT_FALSE(checked("r1"));
  w.ClickCenter(w.Find("l_button"));
  // Two clicks through l_for, one through the wrapping label, one on the box inside it, then the
  // radio button and the button. The ids are the controls', never the labels'.
  EXPECT_EQ((std::vector<std::wstring>{L"cb", L"cb", L"inner", L"inner", L"r2", L"go"}), clicks());

  // Nothing for a disabled control or for a label of no control; the click of a label without one goes on
  // to what holds it.
  w.ClickCenter(w.Find("l_disabled"));
  EXPECT_FALSE(checked("off"));
  w.ClickCenter(w.Find("l_text"));
  w.ClickCenter(w.Find("l_empty"));
  // The label has no control of its own, so its click counts for the checkbox link around it.
  EXPECT_TRUE(checked("outer"));
  EXPECT_EQ((std::vector<std::wstring>{L"cb", L"cb", L"inner", L"inner", L"r2", L"go", L"outer"}), clicks());

  // A label of an edit gives it the focus, in an active window.
  SetActiveWindow(w.hwnd());
  // Focus goes to a child window just while its top-level window is active, so without this the
  // check below would fail for reasons outside the label code.
  ASSERT_EQ(w.hwnd(), GetActiveWindow());
  w.ClickCenter(w.Find("l_edit"));
  HWND edit = FindWindowExW(w.hwnd(), nullptr, L"EDIT", nullptr);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit, GetFocus());
  EXPECT_TRUE(w.State(w.Find("folder")) & STATE_FOCUS);
}
