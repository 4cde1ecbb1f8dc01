// Our WTL-style application layer: the message loop with its message filters and idle handlers, and the
// application module that knows the program's instance and the message loop of each thread.
#pragma once

#include <map>
#include <vector>

#include "atlbase.h"

namespace ATL {
struct _ATL_OBJMAP_ENTRY;
}  // namespace ATL

namespace WTL {

// Sees every message of a message loop before it is dispatched.
class CMessageFilter {
 public:
  // TRUE when the filter has consumed the message; it is then neither translated nor dispatched.
  virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

// Runs when a message loop has run out of messages.
class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;
};

// The message loop of one thread.
class CMessageLoop {
 public:
  virtual ~CMessageLoop() {}

  // Filters run last-added first; each handler is listed once. Add is FALSE for null or a listed one, Remove
  // FALSE for one that is not listed. Removing from inside a filter or handler is allowed.
  BOOL AddMessageFilter(CMessageFilter* pMessageFilter) { return AddTo(m_aMsgFilter, pMessageFilter); }
  BOOL RemoveMessageFilter(CMessageFilter* pMessageFilter) { return RemoveFrom(m_aMsgFilter, pMessageFilter); }
  BOOL AddIdleHandler(CIdleHandler* pIdleHandler) { return AddTo(m_aIdleHandler, pIdleHandler); }
  BOOL RemoveIdleHandler(CIdleHandler* pIdleHandler) { return RemoveFrom(m_aIdleHandler, pIdleHandler); }

  // Runs until WM_QUIT and returns its wParam. Each message passes the filters, else it is translated and
  // dispatched; the idle handlers run whenever the queue becomes empty after a message that counts as
  // activity (mouse moves, paints and caret blinks do not).
  int Run() {
    bool doIdle = true;
    int idleCount = 0;
    for (;;) {
      while (doIdle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!OnIdle(idleCount++)) doIdle = false;
      }
      BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
      if (got == -1) continue;  // only for a bad window filter, which this loop never passes
      if (!got) break;
      if (!PreTranslateMessage(&m_msg)) {
        ::TranslateMessage(&m_msg);
        ::DispatchMessageW(&m_msg);
      }
      if (IsIdleMessage(&m_msg)) {
        doIdle = true;
        idleCount = 0;
      }
    }
    return static_cast<int>(m_msg.wParam);
  }

  static BOOL IsIdleMessage(MSG* pMsg) {
    switch (pMsg->message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_PAINT:
      case 0x0118:  // the system timer of the caret blink
        return FALSE;
      default:
        return TRUE;
    }
  }

  // TRUE when a filter consumed the message.
  virtual BOOL PreTranslateMessage(MSG* pMsg) {
    for (size_t i = m_aMsgFilter.size(); i-- > 0;) {
      if (i >= m_aMsgFilter.size()) continue;  // filters removed themselves meanwhile
      if (m_aMsgFilter[i]->PreTranslateMessage(pMsg)) return TRUE;
    }
    return FALSE;
  }

  // Runs every idle handler once; FALSE, so that idle processing waits for the next activity.
  virtual BOOL OnIdle(int nIdleCount) {
    for (size_t i = 0; i < m_aIdleHandler.size(); ++i) m_aIdleHandler[i]->OnIdle();
    return FALSE;
  }

  MSG m_msg = {};

 protected:
  std::vector<CMessageFilter*> m_aMsgFilter;
  std::vector<CIdleHandler*> m_aIdleHandler;

 private:
  template <class Handler>
  static BOOL AddTo(std::vector<Handler*>& list, Handler* handler) {
    if (handler == nullptr) return FALSE;
    for (Handler* listed : list) {
      if (listed == handler) return FALSE;
    }
    list.push_back(handler);
    return TRUE;
  }
  template <class Handler>
  static BOOL RemoveFrom(std::vector<Handler*>& list, Handler* handler) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == handler) {
        list.erase(list.begin() + i);
        return TRUE;
      }
    }
    return FALSE;
  }
};

// The application module: the program's instance handle and the message loop that runs on each thread.
class CAppModule {
 public:
  // Remembers the instance; the object map and library id are not used. S_OK.
  HRESULT Init(ATL::_ATL_OBJMAP_ENTRY* pObjMap, HINSTANCE hInstance, const GUID* pLibID = nullptr) {
    m_hInst = hInstance;
    return S_OK;
  }
  // Forgets the instance and every registered loop.
  void Term() {
    ATL::CComCritSecLock lock(m_csLoops);
    m_loops.clear();
    m_hInst = nullptr;
  }

  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInst; }

  // Registers the calling thread's message loop; FALSE for null or when the thread has one already.
  BOOL AddMessageLoop(CMessageLoop* pMsgLoop) {
    if (pMsgLoop == nullptr) return FALSE;
    ATL::CComCritSecLock lock(m_csLoops);
    return m_loops.emplace(::GetCurrentThreadId(), pMsgLoop).second ? TRUE : FALSE;
  }
  // Unregisters the calling thread's loop; FALSE when it had none.
  BOOL RemoveMessageLoop() {
    ATL::CComCritSecLock lock(m_csLoops);
    return m_loops.erase(::GetCurrentThreadId()) != 0 ? TRUE : FALSE;
  }
  // The loop registered for the thread, or null.
  CMessageLoop* GetMessageLoop(DWORD dwThreadID = ::GetCurrentThreadId()) const {
    ATL::CComCritSecLock lock(m_csLoops);
    auto found = m_loops.find(dwThreadID);
    return found != m_loops.end() ? found->second : nullptr;
  }

 private:
  HINSTANCE m_hInst = nullptr;
  mutable ATL::CComCriticalSection m_csLoops;
  std::map<DWORD, CMessageLoop*> m_loops;
};

}  // namespace WTL

// The program's application module; each program that uses it defines it once.
extern WTL::CAppModule _Module;
