// The folder picker of the options screen: the system's modern folder dialog (IFileOpenDialog), or, where it
// is missing, the classic open-file dialog turned into a folder picker (only folders listed, the file-type
// and read-only controls hidden, OK taking the typed or selected folder). The chosen folder gets the product
// folder "Torvane\" appended.
#pragma once

#include <windows.h>

#include <string>

// chosen with a trailing backslash (added when missing) and "Torvane\" appended.
std::wstring AppendProductFolder(const std::wstring& chosen);

// Lets the user pick a folder, starting at folder; on a choice, folder becomes the choice with the product
// folder appended and the result is 1; cancelled or failed: 0, folder unchanged. allowNewFolder 0: the
// classic dialog insists on an existing folder.
int ChooseInstallFolder(HWND owner, std::wstring& folder, const wchar_t* title, int allowNewFolder);

// Runs a folder selector (texts bounded to 1 023 characters) and copies the chosen folder, ending with a
// backslash, into out (outSize characters): 1. Cancelled, failed, or a folder too long for out: 2, out empty.
int SelectFolder(HWND owner, wchar_t* out, int outSize, const wchar_t* initialFolder, const wchar_t* title,
                 int allowNewFolder);

// The classic dialog's procedures: the hook (hides the file controls, follows the selection, subclasses the
// dialog; of WM_NOTIFY it reads only the dialog's own CDN_ notifications as OFNOTIFY) and the dialog's subclass
// (takes OK).
UINT_PTR CALLBACK FolderSelectorHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FolderSelectorSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class CKzInstallFolderSelector {
 public:
  // title (null or empty: the dialog's own), initial folder (null: none); both cut to 1 023 characters.
  CKzInstallFolderSelector(const wchar_t* title, const wchar_t* initialFolder, int allowNewFolder);
  virtual ~CKzInstallFolderSelector();
  CKzInstallFolderSelector(const CKzInstallFolderSelector&) = delete;
  CKzInstallFolderSelector& operator=(const CKzInstallFolderSelector&) = delete;

  // The modern dialog, else the classic one. 1 chosen (GetSelectedPath, ending with a backslash), 2 not.
  int DoModal(HWND owner);
  // The modern dialog: 1 chosen, 2 cancelled or failed once shown, -1 when it is not available.
  int ShowModernDialog(HWND owner);
  const wchar_t* GetSelectedPath() const { return m_selectedPath; }

  // For tests: makes the modern dialog count as unavailable, so that DoModal runs the classic one.
  static void SetModernDialogDisabledForTesting(bool disabled);

 private:
  friend UINT_PTR CALLBACK FolderSelectorHookProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK FolderSelectorSubclassProc(HWND, UINT, WPARAM, LPARAM);

  static const int kTextChars = 1024;

  int ShowClassicDialog(HWND owner);
  // The classic dialog's OK: takes the typed name or the selection; false while the dialog must stay open.
  bool AcceptClassicChoice(HWND dialog);

  wchar_t m_title[kTextChars];
  wchar_t m_initialFolder[kTextChars];
  WNDPROC m_prevDialogProc = nullptr;
  wchar_t m_selectedPath[kTextChars];
  HMODULE m_shell = nullptr;  // shell32.dll, loaded by the modern dialog
  int m_allowNewFolder;
};
