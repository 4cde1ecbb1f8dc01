// ui_preview: shows a page of the built UI package in a layered window over a plain backdrop, in a state given on
// the command line, and saves what the screen shows of it as a BMP. For designing the pages and for their
// screenshots (scripts/preview-ui runs it), and for telling where the elements of a screen are (the interactive
// installs click them).
//
//   ui_preview ZIP LANGUAGE_DIR OUT.bmp [--page ENTRY] [--lang CODE] [options...]
//
// OUT "-": no screenshot; the page is laid out in a hidden window and nothing shows on the screen.
//
// --page ENTRY          the page in the package (default insui/install.htm)
// --lang CODE           the language file <LANGUAGE_DIR>\CODE.ini and its licence; sets install_div's lang
//                       attribute as the installer does (zh-cn or en)
// --attr NAME=VALUE     an attribute of install_div (page=install, alert=exit, bundle=1, ...)
// --set SEL@NAME=VALUE  an attribute of the first element matching the CSS selector SEL (an empty value
//                       removes it)
// --check SEL, --uncheck SEL, --hover SEL
// --text SEL=TEXT       inner text;  --edit SEL=TEXT  the text of an edit
// --html SEL=HTML       the content of an element (UTF-8 markup)
// --progress N          the download percent, as the installer shows it
// --offers              the sample offer lines in KzSoftBindList
// --menu                the context menu of the first text field that shows
// --size W,H            the window's outer size from here on (the installer's window is larger than its page)
// --boxes FILE          writes, for the state reached so far, every displayed element that has an id with its
//                       border box in window client coordinates: {"id": [left, top, right, bottom], ...}
#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/text_helpers.h"
#include "installer/insui/page_preview.h"
#include "tests/screen_capture.h"

WTL::CAppModule _Module;

namespace {

const wchar_t kDeskClass[] = L"HarbexPreviewDesk";

LRESULT CALLBACK DeskProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    HBRUSH brush = CreateSolidBrush(RGB(0xE4, 0xE9, 0xF0));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// A plain window over the whole screen, so that the page's transparent parts show a desktop-like colour.
HWND CreateBackdrop() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &DeskProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kDeskClass;
  RegisterClassW(&wc);
  HWND desk = CreateWindowExW(WS_EX_TOOLWINDOW, kDeskClass, L"", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                              GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
  if (desk != nullptr) ShowWindow(desk, SW_SHOWNOACTIVATE);
  return desk;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool WriteTextFile(const std::wstring& path, const std::string& text) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// Splits "left<sep>right" at the first separator; false without one.
bool Split(const std::wstring& text, wchar_t separator, std::wstring* left, std::wstring* right) {
  const size_t at = text.find(separator);
  if (at == std::wstring::npos) return false;
  *left = text.substr(0, at);
  *right = text.substr(at + 1);
  return true;
}

int Usage() {
  fwprintf(stderr, L"usage: ui_preview ZIP LANGUAGE_DIR OUT.bmp [--page ENTRY] [--lang CODE] [--attr N=V] "
                   L"[--set SEL@N=V] [--check SEL] [--uncheck SEL] [--hover SEL] [--text SEL=T] [--edit SEL=T] "
                   L"[--html SEL=HTML] [--progress N] [--offers] [--menu] [--size W,H] [--boxes FILE]\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return Usage();
  const std::wstring zip = argv[1], languageDir = argv[2], out = argv[3];
  std::wstring page = L"insui/install.htm", lang = L"en";
  for (int i = 4; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) == L"--page") page = argv[i + 1];
    if (std::wstring(argv[i]) == L"--lang") lang = argv[i + 1];
  }
  g_languageIniPath = languageDir + L"\\" + lang + L".ini";
  g_licensePath = languageDir + L"\\license_" + lang + L".txt";
  if (!FileExists(g_licensePath)) g_licensePath = languageDir + L"\\license_en.txt";
  const bool chinese = lang == L"zh-cn";

  const bool onScreen = out != L"-";
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND desk = onScreen ? CreateBackdrop() : nullptr;
  CPagePreview* view = CPagePreview::Open(zip, page);
  if (view == nullptr || view->Root() == nullptr) {
    fwprintf(stderr, L"ui_preview: cannot show %ls of %ls\n", page.c_str(), zip.c_str());
    return 1;
  }
  HWND window = view->m_hWnd;
  // The installer's first steps: the language, then the loading screen; the window takes the page's size then.
  HELEMENT top = view->Find(L"install_div");
  SetElementAttribute(top, "lang", chinese ? L"zh-cn" : L"en");
  SetElementAttribute(top, "devVersion", L"0");
  SetElementAttribute(top, "page", L"loading");
  SetElementAttribute(top, "advanceView", L"hide");
  view->FitAndShow(48, 48, onScreen);

  int status = 0;
  for (int i = 4; i < argc; ++i) {
    const std::wstring option = argv[i];
    if (option == L"--offers") {
      SetHtml(view->Find(L"KzSoftBindList"), SampleOfferLines(chinese));
      continue;
    }
    if (option == L"--menu") {
      view->Refresh(100);
      for (HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr); edit != nullptr;
           edit = FindWindowExW(window, edit, L"EDIT", nullptr)) {
        if (!IsWindowVisible(edit)) continue;
        RECT r;
        GetWindowRect(edit, &r);
        SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), MAKELPARAM(r.left + 60, r.top + 12));
        break;
      }
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::wstring value = argv[++i];
    std::wstring left, right, name, attribute;
    if (option == L"--page" || option == L"--lang") {
      continue;
    } else if (option == L"--attr" && Split(value, L'=', &left, &right)) {
      SetElementAttribute(top, Narrow(left).c_str(), right.c_str());
    } else if (option == L"--set" && Split(value, L'@', &left, &right) && Split(right, L'=', &name, &attribute)) {
      SetElementAttribute(view->Select(Narrow(left).c_str()), Narrow(name).c_str(),
                   attribute.empty() ? nullptr : attribute.c_str());
    } else if (option == L"--check" || option == L"--uncheck") {
      SetElementChecked(view->Select(Narrow(value).c_str()), option == L"--check");
    } else if (option == L"--hover") {
      SetHover(view->Select(Narrow(value).c_str()));
    } else if (option == L"--text" && Split(value, L'=', &left, &right)) {
      SetElementText(view->Select(Narrow(left).c_str()), right);
    } else if (option == L"--edit" && Split(value, L'=', &left, &right)) {
      SetEditText(view->Select(Narrow(left).c_str()), right);
    } else if (option == L"--html" && Split(value, L'=', &left, &right)) {
      SetHtml(view->Select(Narrow(left).c_str()), WideToUtf8(right));
    } else if (option == L"--size" && Split(value, L',', &left, &right)) {
      view->Resize(_wtoi(left.c_str()), _wtoi(right.c_str()));
    } else if (option == L"--boxes") {
      view->Refresh(100);
      if (!WriteTextFile(value, view->ShownBoxesJson())) {
        fwprintf(stderr, L"ui_preview: cannot write %ls\n", value.c_str());
        status = 1;
      }
    } else if (option == L"--progress") {
      ShowDownloadPercent(view->Root(), _wtoi(value.c_str()));
    } else {
      return Usage();
    }
  }
  view->Refresh(onScreen ? 700 : 0);
  if (onScreen && !harbex_test::SaveWindowScreenshot(window, out)) {
    fwprintf(stderr, L"ui_preview: cannot save %ls\n", out.c_str());
    status = 1;
  }
  DestroyWindow(window);
  if (desk != nullptr) DestroyWindow(desk);
  CoUninitialize();
  return status;
}
