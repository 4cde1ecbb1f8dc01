// Base pieces of our ATL-style window layer: the argument adaptors that the window members take, a small
// critical-section owner, and the module handle of the code that includes these headers.
#pragma once

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ATL {

// The module (program or DLL) that this copy of the header-only layer is linked into; window classes are
// registered for it, so that a DLL's windows do not depend on the program's module object.
inline HINSTANCE AtlGetThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// A rectangle argument that may be given as a pointer (null: the caller's default) or as a reference.
class _U_RECT {
 public:
  _U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}
  _U_RECT(RECT& rc) : m_lpRect(&rc) {}
  LPRECT m_lpRect;
};

// A menu argument that may be given as a menu handle or, for child windows, as a control id.
class _U_MENUorID {
 public:
  _U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}
  _U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
  HMENU m_hMenu;
};

// Owns a critical section for the life of the object.
class CComCriticalSection {
 public:
  CComCriticalSection() { ::InitializeCriticalSection(&m_sec); }
  ~CComCriticalSection() { ::DeleteCriticalSection(&m_sec); }
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;
  void Lock() { ::EnterCriticalSection(&m_sec); }
  void Unlock() { ::LeaveCriticalSection(&m_sec); }

 private:
  CRITICAL_SECTION m_sec;
};

// Holds a critical section from construction to destruction.
class CComCritSecLock {
 public:
  explicit CComCritSecLock(CComCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~CComCritSecLock() { m_cs.Unlock(); }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

 private:
  CComCriticalSection& m_cs;
};

}  // namespace ATL
