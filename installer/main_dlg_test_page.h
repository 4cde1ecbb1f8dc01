// For the main window's tests: a real CMainDlg over a small page of the installer's page contract, with a
// message recorder standing in for the request window.
#pragma once

#include <windows.h>

#include <string>

#include "installer/main_dlg.h"
#include "installer/page_elements.h"
#include "net/message_recorder.h"
#include "tests/test_support.h"

namespace main_dlg_test {

// A page with every id that the installer writes, reads or routes, laid out at fixed places: install_div at
// (20, 30), 600 x 400; minimize at left 560 with its bottom at 58, close at left 590.
extern const char kContractPage[];

// Puts the options to their values at start.
void ResetOptions();

// Puts the process-wide state that the window reads to its values at start, except that no statistics report
// is ever sent (report state 4: the final one has ended).
void ResetProcessState();

class MainDlgFixture {
 public:
  MainDlgFixture();
  ~MainDlgFixture();
  MainDlgFixture(const MainDlgFixture&) = delete;
  MainDlgFixture& operator=(const MainDlgFixture&) = delete;

  // Creates and shows the window over the page in the stage given (set before creation, so that the
  // document-complete handling of that stage runs), with the recorder as its request window. Null when it cannot
  // be made.
  CMainDlg* Open(int stage, const std::string& page = kContractPage);
  // The same in the loading stage, where the window makes its own request window, as in a run: its queries go to
  // the services, and the run goes on from the loading screen by itself.
  CMainDlg* OpenWithRequestWindow();
  // The window, also after it is gone (then IsWindow fails).
  HWND hwnd() const { return hwnd_; }
  bool alive() const { return ::IsWindow(hwnd_) != FALSE; }
  CMainDlg* dlg() const { return dlg_; }

  HELEMENT Root() const;
  HELEMENT Find(const wchar_t* id) const { return FindElementById(Root(), id); }
  std::wstring Attr(const wchar_t* id, const char* name) const { return GetElementAttribute(Find(id), name); }
  bool Has(const wchar_t* id, const char* name) const { return HasElementAttribute(Find(id), name); }
  bool Checked(const wchar_t* id) const { return IsElementChecked(Find(id)); }
  // The page's attribute on install_div.
  std::wstring Screen(const char* name) const { return Attr(L"install_div", name); }

  // A click with the left button at the middle of the element, through real mouse messages.
  void Click(HELEMENT element);
  void Click(const wchar_t* id) { Click(Find(id)); }
  // A character as the message loop hands it to the window (13 Enter, 27 Escape).
  void Key(UINT code);
  // The page's edit takes the focus and its whole text is replaced by text, typed character by character.
  void Type(const std::wstring& text);

  // Runs the thread's messages for ms milliseconds, or until done.
  void Pump(DWORD ms) { requests_.PumpFor(ms); }
  template <class Done>
  bool PumpUntil(Done done, DWORD ms) {
    return requests_.PumpUntil(done, ms);
  }
  // What reached the request window.
  harbex_test::MessageRecorder& requests() { return requests_; }

 private:
  CMainDlg* Create(int stage, const std::string& page, HWND requestWindow);

  harbex_test::ScopedTempDir dir_;
  harbex_test::MessageRecorder requests_;
  CMainDlg* dlg_ = nullptr;
  HWND hwnd_ = nullptr;
};

// This process's temporary folder, and so the work folder kz_offline and the bind folder kz_bind_tmp, in a folder
// of its own for the object's life.
class ScopedTemporaryFolder {
 public:
  ScopedTemporaryFolder();
  ~ScopedTemporaryFolder();
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

  // kz_offline below it, with its backslash.
  const std::wstring& workDir() const { return workDir_; }

 private:
  harbex_test::ScopedTempDir dir_;
  std::wstring old_;
  std::wstring workDir_;
};

}  // namespace main_dlg_test
