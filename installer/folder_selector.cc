#include "installer/folder_selector.h"

#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cwchar>

#include "installer/ui_strings.h"

namespace {

// The window property of the classic dialog that holds its selector.
const wchar_t kSelectorProperty[] = L"HarbexFolderSelector";

// Shared by all selectors in the process; while it is true, DoModal goes straight to the classic
// dialog.
bool g_modernDialogDisabled = false;

// Copies from (null: nothing) into to[size], cut to size - 1 characters.
void CopyBounded(wchar_t* to, size_t size, const wchar_t* from) {
  // Written before the null test, so a null source gives an empty text. size must be at least 1.
  to[0] = L'\0';
  if (from == nullptr) return;
  wcsncpy(to, from, size - 1);
  // wcsncpy writes no terminator when the source fills the space, so it is set here.
  to[size - 1] = L'\0';
}

// Owns one reference to a COM object.
template <class Interface>
class ComReference {
 public:
  ComReference() = default;
  ~ComReference() {
    if (object_ != nullptr) object_->Release();
  }
  // Not copyable: two owners of the same pointer would release one reference twice.
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  // Where a creating call puts the new object; only for an empty owner.
  void** put() { return reinterpret_cast<void**>(&object_); }

 private:
  Interface* object_ = nullptr;
};

// Owns a text that the shell allocated with CoTaskMemAlloc.
class ShellText {
 public:
  ShellText() = default;
  // CoTaskMemFree accepts null, so an owner that was never filled needs no test.
  ~ShellText() { CoTaskMemFree(text_); }
  ShellText(const ShellText&) = delete;
  ShellText& operator=(const ShellText&) = delete;
  const wchar_t* get() const { return text_; }
  wchar_t** put() { return &text_; }

 private:
  wchar_t* text_ = nullptr;
};

// The path that the dialog gives for query (CDM_GETFILEPATH or CDM_GETFOLDERPATH); empty when it does not fit
// the buffer.
void GetDialogPath(HWND dialog, UINT query, wchar_t* path, int size) {
  // The answer is the length needed, counted with the terminator, or negative on failure; a length
  // above size means that the path was cut.
  const LRESULT length = SendMessageW(dialog, query, size, reinterpret_cast<LPARAM>(path));
  if (length < 0 || length > size) path[0] = L'\0';
  path[size - 1] = L'\0';
}

}  // namespace

// "D:\Apps" and "D:\Apps\" both become "D:\Apps\Torvane\". An empty text gets a backslash too, so
// callers should pass a real folder.
std::wstring AppendProductFolder(const std::wstring& chosen) {
  std::wstring folder = chosen;
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder + L"Torvane\\";
}

// folder is both the proposal and the result. It changes only when a folder was chosen; otherwise
// the function returns 0 and the proposal stays.
int ChooseInstallFolder(HWND owner, std::wstring& folder, const wchar_t* title, int allowNewFolder) {
  wchar_t chosen[MAX_PATH] = {};
  if (SelectFolder(owner, chosen, MAX_PATH, folder.c_str(), title, allowNewFolder) != 1) return 0;
  folder = AppendProductFolder(chosen);
  return 1;
}

// Returns 1 with the path in out, or 2 for a cancel, a failure or a path that does not fit. With a
// usable buffer, out is an empty text in the case of 2.
int SelectFolder(HWND owner, wchar_t* out, int outSize, const wchar_t* initialFolder, const wchar_t* title,
                 int allowNewFolder) {
  if (out == nullptr || outSize <= 0) return 2;
  out[0] = L'\0';
  CKzInstallFolderSelector selector(title, initialFolder, allowNewFolder);
  if (selector.DoModal(owner) != 1) return 2;
  const size_t length = wcslen(selector.GetSelectedPath());
  // The terminator needs a place as well: with outSize 260, a path of 259 characters fits and one
  // of 260 is refused rather than cut.
  if (length >= static_cast<size_t>(outSize)) return 2;
  wmemcpy(out, selector.GetSelectedPath(), length + 1);
  return 1;
}

// Copies both texts into its own buffers, cut to kTextChars - 1 characters, so the caller's
// strings need not outlive the call.
CKzInstallFolderSelector::CKzInstallFolderSelector(const wchar_t* title, const wchar_t* initialFolder,
                                                   int allowNewFolder)
    : m_allowNewFolder(allowNewFolder) {
  CopyBounded(m_title, kTextChars, title);
  CopyBounded(m_initialFolder, kTextChars, initialFolder);
  m_selectedPath[0] = L'\0';
}

CKzInstallFolderSelector::~CKzInstallFolderSelector() {
  if (m_shell != nullptr) FreeLibrary(m_shell);
}

void CKzInstallFolderSelector::SetModernDialogDisabledForTesting(bool disabled) { g_modernDialogDisabled = disabled; }

// Only -1 leads to the classic dialog. A cancel in the modern one gives 2 and must not open a
// second dialog.
int CKzInstallFolderSelector::DoModal(HWND owner) {
  const int modern = ShowModernDialog(owner);
  return modern != -1 ? modern : ShowClassicDialog(owner);
}

// Each return of -1 comes before m_initialFolder is changed, so the classic dialog still gets the
// folder as it was proposed.
int CKzInstallFolderSelector::ShowModernDialog(HWND owner) {
  if (g_modernDialogDisabled) return -1;
  ComReference<IFileOpenDialog> dialog;
  // Needs COM initialised on this thread; without it the creation fails and the classic dialog is
  // used.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog, dialog.put())) ||
      dialog.get() == nullptr) {
    return -1;
  }
  if (m_shell == nullptr) m_shell = LoadLibraryW(L"shell32.dll");
  if (m_shell == nullptr) return -1;

  // The dialog opens on the folder that would hold the product folder: the parent of the proposed one.
  if (m_initialFolder[0] != L'\0') {
    // The backslash goes first, or removing the last part would strip nothing but that backslash.
    // "C:\Apps\Torvane\" becomes "C:\Apps\Torvane", then "C:\Apps", then "C:\Apps\".
    PathRemoveBackslashW(m_initialFolder);
    PathRemoveFileSpecW(m_initialFolder);
    PathAddBackslashW(m_initialFolder);
    typedef HRESULT(WINAPI * CreateItemProc)(PCWSTR, IBindCtx*, REFIID, void**);
    CreateItemProc createItem = reinterpret_cast<CreateItemProc>(
        reinterpret_cast<void*>(GetProcAddress(m_shell, "SHCreateItemFromParsingName")));
    ComReference<IShellItem> start;
    // If the function is not exported or the folder cannot be resolved, no folder is set and the
    // dialog picks its own starting place.
    if (createItem != nullptr && SUCCEEDED(createItem(m_initialFolder, nullptr, IID_IShellItem, start.put()))) {
      dialog->SetFolder(start.get());
    }
  } else {
    SHGetSpecialFolderPathW(nullptr, m_initialFolder, CSIDL_PERSONAL, FALSE);
    PathAddBackslashW(m_initialFolder);
  }

  dialog->SetOptions(FOS_PICKFOLDERS);
  // SetOptions replaces the whole set of flags, so the current ones are read back and changed;
  // otherwise FOS_PICKFOLDERS would be lost.
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options))) options = FOS_PICKFOLDERS;  // it stays a folder picker
  dialog->SetOptions((options & ~FOS_FILEMUSTEXIST) | FOS_OVERWRITEPROMPT);
  // After the options: switching to folders gives some dialogs their own "Select Folder" title.
  if (m_title[0] != L'\0') dialog->SetTitle(m_title);

  if (dialog->Show(owner) != S_OK) return 2;
  ComReference<IShellItem> result;
  ShellText path;
  // An item without a file system path, such as a virtual folder, fails at GetDisplayName and
  // counts as no choice.
  if (FAILED(dialog->GetResult(reinterpret_cast<IShellItem**>(result.put()))) || result.get() == nullptr ||
      FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || path.get() == nullptr) {
    return 2;
  }
  // A path cut to the buffer would name another folder: it counts as no choice.
  if (wcslen(path.get()) + 1 >= static_cast<size_t>(kTextChars)) return 2;
  CopyBounded(m_selectedPath, kTextChars, path.get());
  // The length test above leaves room for this backslash and the terminator.
  PathAddBackslashW(m_selectedPath);
  return 1;
}

// The chosen path does not come back in the file buffer: AcceptClassicChoice stores it in
// m_selectedPath before it ends the dialog.
int CKzInstallFolderSelector::ShowClassicDialog(HWND owner) {
  wchar_t file[kTextChars] = {};
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  // A pattern that matches no file, so that only folders are listed.
  dialog.lpstrFilter = L"Folders Only\0zzzzzzzzz.zzzzzzzzzzzzzzzzzzzzzz\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kTextChars;
  dialog.lpstrInitialDir = m_initialFolder[0] != L'\0' ? m_initialFolder : nullptr;
  dialog.lpstrTitle = m_title[0] != L'\0' ? m_title : nullptr;
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  dialog.lpfnHook = FolderSelectorHookProc;
  // The hook is a free function; this pointer is how it reaches the selector.
  dialog.lCustData = reinterpret_cast<LPARAM>(this);
  m_selectedPath[0] = L'\0';
  // Both tests are needed: browsing already writes m_selectedPath, so after a cancel it may hold a
  // path that was not accepted.
  if (!GetOpenFileNameW(&dialog) || m_selectedPath[0] == L'\0') return 2;
  if (PathAddBackslashW(m_selectedPath) == nullptr) return 2;  // no room for the backslash
  return 1;
}

// Called when OK is pressed. True means that m_selectedPath holds the choice and the dialog may
// end; false keeps it open for another try.
bool CKzInstallFolderSelector::AcceptClassicChoice(HWND dialog) {
  wchar_t path[kTextChars] = {};
  GetDialogPath(dialog, CDM_GETFILEPATH, path, kTextChars);
  wchar_t typed[kTextChars] = {};
  GetDlgItemTextW(dialog, cmb13, typed, kTextChars);
  std::wstring selected = path;
  // A name typed over the selection (a new name, or a whole path) replaces the selection's last part.
  if (typed[0] != L'\0' && lstrcmpiW(typed, PathFindFileNameW(path)) != 0) {
    // With "D:\Apps\Old" selected and "New" typed, the last part is dropped and the result is
    // "D:\Apps\New". A typed full path such as "E:\Games" replaces everything, because
    // PathCombineW lets an absolute second part win.
    PathRemoveFileSpecW(path);
    // PathCombineW requires a buffer of MAX_PATH characters and returns null when the result does
    // not fit; the parts are then joined by hand.
    wchar_t combined[MAX_PATH] = {};
    selected = PathCombineW(combined, path, typed) != nullptr ? std::wstring(combined)
                                                              : std::wstring(path) + L"\\" + typed;
  }
  if (m_allowNewFolder == 0 && !PathIsDirectoryW(selected.c_str())) {
    std::wstring text = ui_text::FolderMissingFormat;
    const size_t placeholder = text.find(L"%s");
    // The path is put in as plain text instead of through a format function, so percent signs in a
    // folder name do no harm.
    if (placeholder != std::wstring::npos) text.replace(placeholder, 2, selected);
    MessageBoxW(dialog, text.c_str(), ui_text::Warning.c_str(), MB_ICONWARNING);
    return false;
  }
  if (selected.size() >= static_cast<size_t>(kTextChars)) return false;
  CopyBounded(m_selectedPath, kTextChars, selected.c_str());
  return true;
}

UINT_PTR CALLBACK FolderSelectorHookProc(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY) return 0;
  // Only the dialog's own notifications carry an OFNOTIFY; any other notification may end with its header.
  const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
  if (code > CDN_FIRST || code < CDN_LAST) return 0;
  const OFNOTIFYW* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
  CKzInstallFolderSelector* selector = reinterpret_cast<CKzInstallFolderSelector*>(notify->lpOFN->lCustData);
  HWND dialog = GetParent(hook);
  switch (code) {
    case CDN_INITDONE: {
      for (int id : {stc2, cmb1, edt1, chx1}) SendMessageW(dialog, CDM_HIDECONTROL, id, 0);
      SendMessageW(dialog, CDM_SETCONTROLTEXT, stc3, reinterpret_cast<LPARAM>(L"Folder Name:"));
      // The hidden file-type row leaves room at the bottom.
      RECT window = {};
      GetWindowRect(dialog, &window);
      SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - 30,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetPropW(dialog, kSelectorProperty, selector);
      selector->m_prevDialogProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FolderSelectorSubclassProc)));
      break;
    }
    case CDN_SELCHANGE: {
      // The file-name box shows the selected folder's name, which OK then takes.
      GetDialogPath(dialog, CDM_GETFILEPATH, selector->m_selectedPath, CKzInstallFolderSelector::kTextChars);
      wchar_t folder[CKzInstallFolderSelector::kTextChars] = {};
      GetDialogPath(dialog, CDM_GETFOLDERPATH, folder, CKzInstallFolderSelector::kTextChars);
      PathRemoveBackslashW(folder);
      const bool inside = lstrcmpiW(selector->m_selectedPath, folder) != 0;
      SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13,
                   reinterpret_cast<LPARAM>(inside ? PathFindFileNameW(selector->m_selectedPath) : L""));
      break;
    }
    case CDN_FOLDERCHANGE:
      SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L""));
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CALLBACK FolderSelectorSubclassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CKzInstallFolderSelector* selector = static_cast<CKzInstallFolderSelector*>(GetPropW(dialog, kSelectorProperty));
  if (selector == nullptr) return -1;
  // OK is not passed on: this is a file dialog underneath, and its own handling would ask for an
  // existing file.
  if (message == WM_COMMAND && wParam == IDOK) {
    if (selector->AcceptClassicChoice(dialog)) EndDialog(dialog, 1);
    return 0;
  }
  const LRESULT result = CallWindowProcW(selector->m_prevDialogProc, dialog, message, wParam, lParam);
  // WM_NCDESTROY is the window's last message, so the property is removed after the previous
  // procedure has handled it.
  if (message == WM_NCDESTROY) RemovePropW(dialog, kSelectorProperty);
  return result;
}
