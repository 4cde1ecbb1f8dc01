/*
 * Drives the window, message map and message loop classes with real Win32 windows and checks them
 * mainly by the order of entries in a log. The log is a vector owned by the test and written
 * through pointers by windows, filters and a chained map, so it has to outlive them. CChainedWnd
 * objects come from new and delete themselves in their final message, so once the window is
 * destroyed a test may look at the log but not at the object; the other window objects live on the
 * stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "atlapp.h"
#include "atlwin.h"

WTL::CAppModule _Module;

namespace {

// Numbers from WM_APP up have no meaning to the system, so DefWindowProcW answers 0 to the ones
// that no handler takes; the expected results below count on that.
const UINT kMsgA = WM_APP + 1;
const UINT kMsgB = WM_APP + 2;
const UINT kMsgC = WM_APP + 3;
// Both ends belong to the range. WM_APP + 20 is left free so that kMsgRangeLast + 1 reaches the
// default procedure.
const UINT kMsgRangeFirst = WM_APP + 10;
const UINT kMsgRangeLast = WM_APP + 19;
const UINT kMsgDestroyInside = WM_APP + 30;
const UINT kMsgAlt = WM_APP + 40;
const UINT kMsgMember = WM_APP + 41;

std::wstring ClassNameOf(HWND hWnd) {
  wchar_t name[256] = {};
  GetClassNameW(hWnd, name, 256);
  return name;
}

// A base window whose map consumes A, declines C (bHandled FALSE) and has an alternate map for kMsgAlt.
template <class T>
class CRecordingBase : public ATL::CWindowImpl<T, ATL::CWindow, ATL::CWinTraits<WS_POPUP, WS_EX_TOOLWINDOW>> {
 public:
  explicit CRecordingBase(std::vector<std::wstring>* log) : log_(log) {}

  // Entries below ALT_MSG_MAP(1) are searched only when a caller asks for map 1, so chaining the
  // main map alone would never reach kMsgAlt.
  BEGIN_MSG_MAP(CRecordingBase)
    MESSAGE_HANDLER(kMsgA, OnA)
    MESSAGE_HANDLER(kMsgC, OnDecline)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(kMsgAlt, OnAlt)
  END_MSG_MAP()

  LRESULT OnA(UINT, WPARAM, LPARAM, BOOL&) {
    log_->push_back(L"base A");
    return 100;
  }
  LRESULT OnDecline(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    log_->push_back(L"base C declined");
    // The map goes on searching after this, and the 0 returned below is dropped: the sender of
    // kMsgC gets 3 from the derived handler.
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnAlt(UINT, WPARAM, LPARAM, BOOL&) {
    log_->push_back(L"base alt");
    return 300;
  }

 protected:
  std::vector<std::wstring>* log_;
};

// A map that is not a window, chained as a member.
class CMemberMap : public ATL::CMessageMap {
 public:
  std::vector<std::wstring>* log = nullptr;
  BEGIN_MSG_MAP(CMemberMap)
    MESSAGE_HANDLER(kMsgMember, OnMember)
  END_MSG_MAP()
  LRESULT OnMember(UINT, WPARAM, LPARAM, BOOL&) {
    log->push_back(L"member");
    return 400;
  }
};

// A window that chains the base's main and alternate maps and a member's map before its own entries, records
// its life and deletes itself after its last message.
class CChainedWnd : public CRecordingBase<CChainedWnd> {
 public:
  DECLARE_WND_CLASS(L"HarbexAtlTestChained")
  typedef CRecordingBase<CChainedWnd> Base;

  explicit CChainedWnd(std::vector<std::wstring>* log) : Base(log) { member_.log = log; }
  ~CChainedWnd() override { log_->push_back(L"deleted"); }

  // The search runs from top to bottom and ends at the first handler that leaves bHandled TRUE.
  // The chained maps therefore win over the entries of this class: for kMsgA the base answers 100
  // and the OnA below is not reached.
  BEGIN_MSG_MAP(CChainedWnd)
    CHAIN_MSG_MAP(Base)
    CHAIN_MSG_MAP_ALT(Base, 1)
    CHAIN_MSG_MAP_MEMBER(member_)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(kMsgA, OnA)
    MESSAGE_HANDLER(kMsgB, OnB)
    MESSAGE_HANDLER(kMsgC, OnC)
    MESSAGE_RANGE_HANDLER(kMsgRangeFirst, kMsgRangeLast, OnRange)
    MESSAGE_HANDLER(kMsgDestroyInside, OnDestroyInside)
    COMMAND_ID_HANDLER(42, OnCommand42)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    log_->push_back(L"create");
    // Returning -1 from WM_CREATE makes the system give up the creation, and Create then returns
    // null; 0 lets it go on.
    return create_result;
  }
  LRESULT OnA(UINT, WPARAM, LPARAM, BOOL&) {
    log_->push_back(L"derived A");
    return 1;
  }
  LRESULT OnB(UINT, WPARAM wParam, LPARAM, BOOL&) {
    log_->push_back(L"derived B");
    return static_cast<LRESULT>(wParam) * 2;
  }
  LRESULT OnC(UINT, WPARAM, LPARAM, BOOL&) {
    log_->push_back(L"derived C");
    return 3;
  }
  LRESULT OnRange(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    // Odd messages of the range are left to the default procedure, which answers 0.
    if (uMsg % 2) bHandled = FALSE;
    return 1000 + (uMsg - kMsgRangeFirst);
  }
  LRESULT OnDestroyInside(UINT, WPARAM, LPARAM, BOOL&) {
    // WM_DESTROY is sent inside this call, so "destroy" is in the log before the next line runs.
    DestroyWindow();
    // The object must still be alive here: the final message waits until this handler has returned.
    log_->push_back(m_hWnd != nullptr ? L"after destroy, attached" : L"after destroy, detached");
    return 5;
  }
  // COMMAND_ID_HANDLER matches the id alone; the notification code is passed through, so
  // MAKEWPARAM(42, 7) logs "command 42/7".
  LRESULT OnCommand42(WORD code, WORD id, HWND, BOOL&) {
    log_->push_back(L"command " + std::to_wstring(id) + L"/" + std::to_wstring(code));
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    log_->push_back(L"destroy");
    bHandled = FALSE;
    return 0;
  }

  // Called when the window is gone and m_hWnd is already cleared, which is why the old handle
  // comes as an argument. Deleting the object is possible here because nothing uses it afterwards,
  // and it requires that the object came from new.
  void OnFinalMessage(HWND hWnd) override {
    log_->push_back(m_hWnd == nullptr && hWnd != nullptr ? L"final" : L"final, still attached");
    delete this;
  }

  LRESULT create_result = 0;

 private:
  CMemberMap member_;
};

TEST(AtlWindow, CreatesWindowOfDeclaredClassWithTraitStyles) {
  std::vector<std::wstring> log;
  CChainedWnd* wnd = new CChainedWnd(&log);
  RECT rc = {10, 20, 110, 70};
  HWND hWnd = wnd->Create(nullptr, rc, L"title");
  ASSERT_NE(hWnd, nullptr);
  EXPECT_EQ(wnd->m_hWnd, hWnd);
  EXPECT_EQ(ClassNameOf(hWnd), L"HarbexAtlTestChained");
  EXPECT_TRUE(wnd->GetStyle() & WS_POPUP);
  EXPECT_TRUE(wnd->GetExStyle() & WS_EX_TOOLWINDOW);
  RECT got = {};
  wnd->GetWindowRect(&got);
  EXPECT_EQ(got.right - got.left, 100);
  EXPECT_EQ(got.bottom - got.top, 50);
  wchar_t title[16] = {};
  wnd->GetWindowText(title, 16);
  EXPECT_STREQ(title, L"title");

  // A second window of the same class reuses the registration.
  std::vector<std::wstring> log2;
  CChainedWnd* second = new CChainedWnd(&log2);
  ASSERT_NE(second->Create(nullptr), nullptr);
  EXPECT_EQ(ClassNameOf(second->m_hWnd), L"HarbexAtlTestChained");
  EXPECT_TRUE(second->DestroyWindow());
  EXPECT_EQ(log2.back(), L"deleted");

  EXPECT_TRUE(::DestroyWindow(hWnd));
  // The object is deleted by now, so wnd must not be used; the complete log shows one final
  // message and one deletion.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"create", L"destroy", L"final", L"deleted"}));
}

TEST(AtlWindow, MessageMapChainingAndHandledFlag) {
  std::vector<std::wstring> log;
  CChainedWnd* wnd = new CChainedWnd(&log);
  ASSERT_NE(wnd->Create(nullptr), nullptr);
  HWND hWnd = wnd->m_hWnd;
  log.clear();

  struct Case {
    UINT msg;
    WPARAM wParam;
    LRESULT result;
    std::vector<std::wstring> log;
  };
  const Case cases[] = {
      {kMsgA, 0, 100, {L"base A"}},                          // the chained map comes first and consumes it
      {kMsgB, 21, 42, {L"derived B"}},                       // only the derived map knows it
      {kMsgC, 0, 3, {L"base C declined", L"derived C"}},     // declined by the chain, taken by the derived map
      {kMsgAlt, 0, 300, {L"base alt"}},                      // through the chained alternate map
      {kMsgMember, 0, 400, {L"member"}},                     // through the chained member
      {kMsgRangeFirst, 0, 1000, {}},                         // range entry, handled
      {kMsgRangeFirst + 1, 0, 0, {}},                        // range entry declined: default procedure
      {kMsgRangeLast + 1, 0, 0, {}},                         // nobody: default procedure
      {WM_COMMAND, MAKEWPARAM(42, 7), 0, {L"command 42/7"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // A message sent to a window of the same thread is handled before SendMessageW returns, so the
    // log is complete for the comparison.
    EXPECT_EQ(SendMessageW(hWnd, c.msg, c.wParam, 0), c.result) << "message " << c.msg;
    EXPECT_EQ(log, c.log) << "message " << c.msg;
  }
  DestroyWindow(hWnd);
}

TEST(AtlWindow, DestroyFromOwnHandlerDefersFinalMessage) {
  std::vector<std::wstring> log;
  CChainedWnd* wnd = new CChainedWnd(&log);
  ASSERT_NE(wnd->Create(nullptr), nullptr);
  HWND hWnd = wnd->m_hWnd;
  log.clear();
  // The result 5 still arrives although the object is deleted before SendMessageW returns, so it
  // cannot be read from the object at that point.
  EXPECT_EQ(SendMessageW(hWnd, kMsgDestroyInside, 0, 0), 5);
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"destroy", L"after destroy, attached", L"final", L"deleted"}));
}

TEST(AtlWindow, FailedCreationLeavesObjectToCreator) {
  std::vector<std::wstring> log;
  CChainedWnd* wnd = new CChainedWnd(&log);
  wnd->create_result = -1;
  EXPECT_EQ(wnd->Create(nullptr), nullptr);
  EXPECT_EQ(wnd->m_hWnd, nullptr);
  ASSERT_FALSE(log.empty());
  // Only the first entry and the absent ones are checked, so the log may hold others from the
  // failed creation. Without a final message the object has not deleted itself, and the test
  // deletes it.
  EXPECT_EQ(log.front(), L"create");
  EXPECT_EQ(std::count(log.begin(), log.end(), L"final"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), L"deleted"), 0);
  delete wnd;
  EXPECT_EQ(log.back(), L"deleted");
}

// Superclasses of the system's edit class, once named in the declaration and once through the base type.
class CEditSuper : public ATL::CWindowImpl<CEditSuper> {
 public:
  DECLARE_WND_SUPERCLASS(L"HarbexAtlTestEdit", L"EDIT")
  int chars = 0;
  BEGIN_MSG_MAP(CEditSuper)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
  END_MSG_MAP()
  LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    ++chars;
    bHandled = FALSE;  // the edit control still inserts the character
    return 0;
  }
};

class CEditWindow : public ATL::CWindow {
 public:
  // The class declaration of CEditByBase names no original class, so the window layer takes it
  // from the base type's GetWndClassName.
  static LPCWSTR GetWndClassName() { return L"EDIT"; }
};

class CEditByBase : public ATL::CWindowImpl<CEditByBase, CEditWindow> {
 public:
  DECLARE_WND_CLASS(L"HarbexAtlTestEditByBase")
  BEGIN_MSG_MAP(CEditByBase)
  END_MSG_MAP()
};

TEST(AtlWindow, SuperclassPassesUnhandledMessagesToOriginalClass) {
  CEditSuper edit;
  ASSERT_NE(edit.Create(nullptr, nullptr, nullptr, WS_POPUP), nullptr);
  EXPECT_EQ(ClassNameOf(edit.m_hWnd), L"HarbexAtlTestEdit");
  // Only the edit control knows its text limit.
  edit.SendMessage(EM_SETLIMITTEXT, 17);
  EXPECT_EQ(edit.SendMessage(EM_GETLIMITTEXT), 17);
  // Counting the character and finding a text length of 1 shows that both the handler and the edit
  // control got the message.
  edit.SendMessage(WM_CHAR, L'x', 1);
  EXPECT_EQ(edit.chars, 1);
  EXPECT_EQ(edit.GetWindowTextLength(), 1);
  HWND hWnd = edit.m_hWnd;
  EXPECT_TRUE(edit.DestroyWindow());
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(edit.m_hWnd, nullptr);

  CEditByBase byBase;
  ASSERT_NE(byBase.Create(nullptr, nullptr, nullptr, WS_POPUP), nullptr);
  EXPECT_EQ(ClassNameOf(byBase.m_hWnd), L"HarbexAtlTestEditByBase");
  byBase.SendMessage(EM_SETLIMITTEXT, 9);
  EXPECT_EQ(byBase.SendMessage(EM_GETLIMITTEXT), 9);
  byBase.DestroyWindow();
}

// Takes over an existing button and sees the notifications that its parent reflects.
class CReflectedButton : public ATL::CWindowImpl<CReflectedButton> {
 public:
  std::vector<UINT> seen;
  BEGIN_MSG_MAP(CReflectedButton)
    MESSAGE_HANDLER(OCM__BASE + WM_COMMAND, OnReflectedCommand)
    MESSAGE_HANDLER(BM_GETCHECK, OnGetCheck)
  END_MSG_MAP()
  LRESULT OnReflectedCommand(UINT uMsg, WPARAM wParam, LPARAM, BOOL&) {
    // A reflected message keeps its wParam, so the high word is still the notification code that
    // the parent received.
    seen.push_back(HIWORD(wParam));
    return 77;
  }
  LRESULT OnGetCheck(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // A marker for the query, since the other entries are notification codes and BN_CLICKED is 0.
    seen.push_back(0xFFFF);
    bHandled = FALSE;
    return 0;
  }
};

class CReflectingParent : public ATL::CWindowImpl<CReflectingParent, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>> {
 public:
  BEGIN_MSG_MAP(CReflectingParent)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
};

TEST(AtlWindow, SubclassAndReflection) {
  CReflectingParent parent;
  ASSERT_NE(parent.Create(nullptr), nullptr);
  // The class is unnamed: the layer names it after its registration record.
  EXPECT_EQ(ClassNameOf(parent.m_hWnd).substr(0, 4), L"ATL:");
  HWND button = CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, parent.m_hWnd,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_WNDPROC));

  CReflectedButton sub;
  ASSERT_TRUE(sub.SubclassWindow(button));
  CReflectedButton other;
  EXPECT_FALSE(other.SubclassWindow(button));  // one object of a kind per window

  SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_CHECKED);  // passed on to the button's own procedure
  // The parent sends the command back to the button as OCM__BASE + WM_COMMAND, and the 77 from its
  // handler becomes the parent's own result.
  EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(button)), 77);
  // A command without a control is not reflected and goes to the default procedure.
  EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(5, 0), 0), 0);
  EXPECT_EQ(sub.seen, (std::vector<UINT>{0xFFFF, BN_CLICKED}));

  EXPECT_EQ(sub.UnsubclassWindow(), button);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_WNDPROC)), original);
  EXPECT_EQ(sub.m_hWnd, nullptr);
  // After the release this query must bypass sub, so its list stays at two entries.
  SendMessageW(button, BM_GETCHECK, 0, 0);
  EXPECT_EQ(sub.seen.size(), 2u);
  parent.DestroyWindow();
}

TEST(AtlWindow, CenterWindowOnWorkArea) {
  CReflectingParent wnd;
  RECT rc = {0, 0, 200, 100};
  ASSERT_NE(wnd.Create(nullptr, rc), nullptr);
  ASSERT_TRUE(wnd.CenterWindow());
  RECT got = {};
  wnd.GetWindowRect(&got);
  MONITORINFO info = {sizeof(info)};
  GetMonitorInfoW(MonitorFromWindow(wnd.m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_EQ(got.right - got.left, 200);
  // The middle of the work area less half the window: with a work area from 0 to 1920, 960 - 100 =
  // 860.
  EXPECT_EQ(got.left, (info.rcWork.left + info.rcWork.right) / 2 - 100);
  EXPECT_EQ(got.top, (info.rcWork.top + info.rcWork.bottom) / 2 - 50);
  wnd.DestroyWindow();
}

// Filters and idle handlers that record what they see.
class CRecordingFilter : public WTL::CMessageFilter, public WTL::CIdleHandler {
 public:
  CRecordingFilter(const wchar_t* name, UINT swallow, std::vector<std::wstring>* log)
      : name_(name), swallow_(swallow), log_(log) {}
  BOOL PreTranslateMessage(MSG* pMsg) override {
    // Other messages, such as those of the system, pass unrecorded; otherwise the exact log
    // comparison would depend on them. The quit request kMsgC passes this way too.
    if (pMsg->message != kMsgA && pMsg->message != kMsgB) return FALSE;
    log_->push_back(name_ + L" saw " + std::to_wstring(pMsg->message - WM_APP));
    // TRUE keeps the message from being dispatched. A swallow value of 0 matches neither recorded
    // message, so such a filter only watches.
    return pMsg->message == swallow_;
  }
  // The first idle call posts the quit request, so the loop ends only after having been idle.
  BOOL OnIdle() override {
    // Goes through the window rather than ending the loop directly, so the code 7 travels as
    // wParam of kMsgC, through OnQuit and WM_QUIT, to the result of Run.
    if (idle_calls++ == 0) PostMessageW(quit_target, kMsgC, quit_code, 0);
    return FALSE;
  }
  int idle_calls = 0;
  HWND quit_target = nullptr;
  WPARAM quit_code = 0;

 private:
  std::wstring name_;
  UINT swallow_;
  std::vector<std::wstring>* log_;
};

// Records what is dispatched to it and ends the loop with the code in wParam of kMsgC.
class CLoopWnd : public ATL::CWindowImpl<CLoopWnd, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>> {
 public:
  std::vector<std::wstring>* log = nullptr;
  BEGIN_MSG_MAP(CLoopWnd)
    MESSAGE_HANDLER(kMsgA, OnRecord)
    MESSAGE_HANDLER(kMsgB, OnRecord)
    MESSAGE_HANDLER(kMsgC, OnQuit)
  END_MSG_MAP()
  LRESULT OnRecord(UINT uMsg, WPARAM, LPARAM, BOOL&) {
    log->push_back(L"dispatched " + std::to_wstring(uMsg - WM_APP));
    return 0;
  }
  LRESULT OnQuit(UINT, WPARAM wParam, LPARAM, BOOL&) {
    PostQuitMessage(static_cast<int>(wParam));
    return 0;
  }
};

TEST(AtlMessageLoop, RunsFiltersIdleHandlersAndEndsWithQuitCode) {
  std::vector<std::wstring> log;
  WTL::CMessageLoop loop;
  CRecordingFilter first(L"first", 0, &log);
  CRecordingFilter second(L"second", kMsgB, &log);
  EXPECT_TRUE(loop.AddMessageFilter(&first));
  EXPECT_TRUE(loop.AddMessageFilter(&second));
  EXPECT_FALSE(loop.AddMessageFilter(&second));
  EXPECT_FALSE(loop.AddMessageFilter(nullptr));
  EXPECT_TRUE(loop.AddIdleHandler(&first));

  CLoopWnd wnd;
  wnd.log = &log;
  ASSERT_NE(wnd.Create(nullptr), nullptr);
  first.quit_target = wnd.m_hWnd;
  first.quit_code = 7;
  // Both messages are queued before the loop starts. Idle handlers run only when the queue is
  // empty, so the quit request is posted after both have been handled.
  wnd.PostMessage(kMsgA);
  wnd.PostMessage(kMsgB);
  EXPECT_EQ(loop.Run(), 7);
  // The last-added filter sees each message first; the one it swallows is never dispatched.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"second saw 1", L"first saw 1", L"dispatched 1", L"second saw 2"}));
  EXPECT_GE(first.idle_calls, 1);

  EXPECT_TRUE(loop.RemoveMessageFilter(&second));
  EXPECT_FALSE(loop.RemoveMessageFilter(&second));
  EXPECT_TRUE(loop.RemoveIdleHandler(&first));
  log.clear();
  wnd.PostMessage(kMsgB);
  // With the idle handler removed nothing else would end the loop, so the quit message is queued
  // here.
  wnd.PostMessage(kMsgC, 0);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"first saw 2", L"dispatched 2"}));
  wnd.DestroyWindow();
}

TEST(AtlAppModule, OneMessageLoopPerThread) {
  ASSERT_EQ(_Module.Init(nullptr, GetModuleHandleW(nullptr)), S_OK);
  EXPECT_EQ(_Module.GetModuleInstance(), GetModuleHandleW(nullptr));
  WTL::CMessageLoop loop;
  WTL::CMessageLoop other;
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
  EXPECT_TRUE(_Module.AddMessageLoop(&loop));
  EXPECT_FALSE(_Module.AddMessageLoop(&other));
  EXPECT_EQ(_Module.GetMessageLoop(), &loop);

  DWORD mainThread = GetCurrentThreadId();
  // Starting values opposite to the expected ones: a worker that stored nothing would fail the
  // checks.
  WTL::CMessageLoop* seenFromThread = &other;
  WTL::CMessageLoop* mainSeenFromThread = nullptr;
  BOOL threadAdded = FALSE;
  std::thread worker([&] {
    seenFromThread = _Module.GetMessageLoop();
    mainSeenFromThread = _Module.GetMessageLoop(mainThread);
    // The main thread has a loop already and was refused this object; the worker has none, so the
    // same object is accepted.
    threadAdded = _Module.AddMessageLoop(&other);
    // Loops are registered under the id of the calling thread, so the worker has to take its entry
    // out before it ends.
    _Module.RemoveMessageLoop();
  });
  worker.join();
  EXPECT_EQ(seenFromThread, nullptr);
  EXPECT_EQ(mainSeenFromThread, &loop);
  EXPECT_TRUE(threadAdded);

  EXPECT_TRUE(_Module.RemoveMessageLoop());
  EXPECT_FALSE(_Module.RemoveMessageLoop());
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
  _Module.Term();
  EXPECT_EQ(_Module.GetModuleInstance(), nullptr);
}

}  // namespace
