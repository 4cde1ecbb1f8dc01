// The engine's half of scripts/compare-kzui (a tool, not a test): shows one HTML file, with every file of its
// folder as a resource of the page, in an engine window at the top-left corner of the screen and saves what
// the screen shows there as a bitmap.
//   kzui_compare.exe <page> <width> <height> <out.bmp> [--layered] [--set <id>:<attribute>=<value>]...
// --layered: a layered window over a white backdrop; --set: an attribute set once the page has loaded.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/kzui/kzui_test_window.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

namespace {

const wchar_t kBase[] = L"zzz:///page/";

// Every file below folder (a path ending with a backslash) as a resource under uri.
void AddFiles(const std::wstring& folder, const std::wstring& uri, kzui_test::TestWindow* w) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      AddFiles(folder + name + L"\\", uri + name + L"/", w);
    } else if (found.nFileSizeHigh == 0 && found.nFileSizeLow < (64u << 20)) {
      w->resources[uri + name] = harbex_test::ReadFileBytes(folder + name);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: kzui_compare <page> <width> <height> <out.bmp> [--layered] [--set id:name=value]...\n");
    return 2;
  }
  std::wstring page = argv[1];
  int width = _wtoi(argv[2]), height = _wtoi(argv[3]);
  bool layered = false;
  for (int i = 5; i < argc; ++i) layered = layered || std::wstring(argv[i]) == L"--layered";
  size_t slash = page.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L".\\" : page.substr(0, slash + 1);
  std::string html = harbex_test::ReadFileBytes(page);
  if (html.empty() || width <= 0 || height <= 0) {
    std::fprintf(stderr, "kzui_compare: cannot read the page or a bad size\n");
    return 1;
  }
  // Behind a layered window its transparent pixels show white, as a browser's page background would.
  HWND backdrop = layered ? CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 0,
                                            0, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)
                          : nullptr;
  kzui_test::TestWindow w(width, height, layered, false, 0, 0);
  AddFiles(folder, kBase, &w);
  if (!w.Load(html, kBase)) {
    std::fprintf(stderr, "kzui_compare: the engine did not load the page\n");
    return 1;
  }
  for (int i = 5; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a != L"--set" || i + 1 >= argc) continue;
    std::wstring spec = argv[++i];
    size_t colon = spec.find(L':'), eq = spec.find(L'=');
    if (colon == std::wstring::npos || eq == std::wstring::npos || eq < colon) continue;
    std::string id(spec.begin(), spec.begin() + colon), name(spec.begin() + colon + 1, spec.begin() + eq);
    HELEMENT e = w.Find(id.c_str());
    if (e) HTMLayoutSetAttributeByName(e, name.c_str(), spec.substr(eq + 1).c_str());
    if (!e) std::fprintf(stderr, "kzui_compare: no element %s\n", id.c_str());
  }
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  for (int i = 0; i < 20; ++i) {
    w.Pump();
    Sleep(25);
  }
  bool saved = harbex_test::SaveWindowScreenshot(w.hwnd(), argv[4]);
  if (backdrop) DestroyWindow(backdrop);
  return saved ? 0 : 1;
}
