// Benchmark of the engine. On a synthetic page of the size of an installer page (a few hundred elements, two
// style sheets and images) it prints the time of the first full paint (load, styles, layout, paint, present)
// and of the repaint after one attribute switches the screen. Given the installer's UI package
// (kzui_bench.exe <insui.zip>), it also shows its page insui/install.htm as the installer does (resources read
// through Vuzivez.dll's zip reader on request, the loading screen's attributes, the window sized to the page)
// and prints the first paint and each switch of the screen from loading to install, download and installing.
// Between the two, the first paint of pages made to exhaust an engine (nesting thousands deep, selectors whose
// matching could try every chain of elements). Every figure is the best of several runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/kzui/htmlayout.h"
#include "platform/vuzivez/kzzip.h"

namespace {

std::map<std::wstring, std::string> g_resources;

LRESULT CALLBACK Notify(UINT code, LPVOID notification, LPVOID) {
  if (code != HLN_LOAD_DATA) return 0;
  auto* nm = static_cast<HL_NMHDR_LOAD_DATA*>(notification);
  auto it = g_resources.find(nm->uri);
  if (it != g_resources.end())
    HTMLayoutDataReady(nm->hdr.hwndFrom, nm->uri, reinterpret_cast<LPBYTE>(&it->second[0]),
                       static_cast<DWORD>(it->second.size()));
  return LOAD_OK;
}

// The UI package as the installer's views read it: Vuzivez.dll's zip reader over the file's bytes, each entry
// inflated when the engine asks for it.
class Package {
 public:
  ~Package() {
    if (reader_) delete_(&reader_);
    if (dll_) FreeLibrary(dll_);
  }
  // False when the DLL, its exports or the archive cannot be had.
  bool Open(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr), got = 0;
    bytes_.resize(size == INVALID_FILE_SIZE ? 0 : size);
    bool read = !bytes_.empty() && ReadFile(file, &bytes_[0], size, &got, nullptr) && got == size;
    CloseHandle(file);
    dll_ = read ? LoadLibraryW(L"Vuzivez.dll") : nullptr;
    if (!dll_) return false;
    auto create = reinterpret_cast<CreateKzZipFunction>(GetProcAddress(dll_, "CreateKzZip"));
    delete_ = reinterpret_cast<DeleteKzZipFunction>(GetProcAddress(dll_, "DeleteKzZip"));
    return create && delete_ && create(&reader_) == KZZIP_OK &&
           reader_->Open(bytes_.data(), static_cast<unsigned>(bytes_.size())) == KZZIP_OK;
  }
  // The entry of a package URI (zzz:///insui/..., or zzz://insui/... as Wine combines it).
  bool Read(const std::wstring& uri, std::string* out) {
    const std::wstring scheme = L"zzz://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return false;
    std::wstring path = uri.substr(uri.find_first_not_of(L'/', scheme.size()));
    int index = -1;
    unsigned size = 0;
    if (reader_->Find(path.c_str(), &index) != KZZIP_OK || reader_->Extract(index, nullptr, &size, 0) != KZZIP_OK)
      return false;
    out->resize(size);
    return size == 0 || reader_->Extract(index, &(*out)[0], &size, 0) == KZZIP_OK;
  }

 private:
  std::string bytes_;
  HMODULE dll_ = nullptr;
  ZipReader* reader_ = nullptr;
  DeleteKzZipFunction delete_ = nullptr;
};

LRESULT CALLBACK PackageNotify(UINT code, LPVOID notification, LPVOID param) {
  if (code != HLN_LOAD_DATA) return 0;
  auto* nm = static_cast<HL_NMHDR_LOAD_DATA*>(notification);
  std::string data;
  if (static_cast<Package*>(param)->Read(nm->uri, &data))
    HTMLayoutDataReady(nm->hdr.hwndFrom, nm->uri, data.empty() ? nullptr : reinterpret_cast<LPBYTE>(&data[0]),
                       static_cast<DWORD>(data.size()));
  return LOAD_OK;
}

// A size x size PNG of one colour, made with the platform's own encoder-free route: a stored (uncompressed)
// zlib stream, so no library is needed.
std::string SolidPng(int size, unsigned rgba) {
  auto crc = [](const std::string& s) {
    unsigned c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  auto be = [](unsigned v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    return be(static_cast<unsigned>(data.size())) + body + be(crc(body));
  };
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';
    for (int x = 0; x < size; ++x) raw += std::string{char(rgba >> 24), char(rgba >> 16), char(rgba >> 8), char(rgba)};
  }
  unsigned a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::string z = "\x78\x01";
  z += '\x01';
  unsigned short len = static_cast<unsigned short>(raw.size());
  z += std::string{char(len & 0xFF), char(len >> 8), char(~len & 0xFF), char((~len >> 8) & 0xFF)};
  z += raw + be((b << 16) | a);
  std::string ihdr = be(size) + be(size) + std::string{8, 6, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

std::string Page() {
  std::string html =
      "<html><head><link rel=stylesheet href=main.css><link rel=stylesheet href=lang.css></head><body>"
      "<div id=install_div page=loading><div class=caption><span id=minimize type=button></span>"
      "<span id=close type=button></span></div>";
  html += "<div class='scr scr-loading'><img src=img/logo.png><p>Loading, please wait</p></div>";
  html += "<div class='scr scr-install'>";
  for (int i = 0; i < 60; ++i) {
    html += "<div class=row><a type=check id=opt" + std::to_string(i) + " checked>Option number " + std::to_string(i) +
            "</a><span class=note> [ a short description of the option ]</span><img src=img/icon.png></div>";
  }
  html += "<input id=inst_directory value='C:\\Program Files\\Torvane\\'><div id=start_install type=button>Install</div>";
  html += "</div><div class='scr scr-download'><progress id=download_progress></progress><span id=download_rate>0%</span></div>";
  html += "</div></body></html>";
  return html;
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) { return (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart; }

BOOL CALLBACK Count(HELEMENT, LPVOID param) {
  ++*static_cast<int*>(param);
  return FALSE;
}

BOOL CALLBACK First(HELEMENT he, LPVOID param) {
  *static_cast<HELEMENT*>(param) = he;
  return TRUE;
}

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return c.QuadPart * 1000.0 / f.QuadPart;
}

HELEMENT ById(HELEMENT root, const wchar_t* id) {
  HELEMENT found = nullptr;
  HTMLayoutVisitElements(root, nullptr, "id", id, &First, &found, 0);
  return found;
}

// What the window system alone costs here for a layered window of w x h (best of several): showing a new one
// with its first picture, handing it a whole new picture, and one of which only a 40 x 30 part changed: the
// floor under every first paint and every switch.
void PresentCost(int w, int h, double* first, double* whole, double* part) {
  *first = 1e9;
  for (int run = 0; run < 5; ++run) {
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, w, h, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    POINT src = {0, 0};
    SIZE size = {w, h};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, 0};
    double t = Now();
    UpdateLayeredWindow(hwnd, screen, nullptr, &size, dc, &src, 0, &blend, ULW_ALPHA);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    *first = std::min(*first, Now() - t);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyWindow(hwnd);
  }
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + w * h, 0xFF2050A0u);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  *whole = *part = 1e9;
  for (int run = 0; run < 10; ++run) {
    static_cast<uint32_t*>(bits)[run] ^= 1;
    POINT src = {0, 0};
    SIZE size = {w, h};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    RECT small = {10, 10, 50, 40};
    UPDATELAYEREDWINDOWINFO info = {sizeof(info), nullptr, nullptr, &size, dc, &src, 0, &blend, ULW_ALPHA,
                                    run % 2 ? &small : nullptr};
    double t = Now();
    UpdateLayeredWindowIndirect(hwnd, &info);
    double& best = run % 2 ? *part : *whole;
    best = std::min(best, Now() - t);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DestroyWindow(hwnd);
}

// The installer's page in its own package: first paint, then the screen switches. False when the package
// cannot be read or has no such page.
bool BenchPackage(const wchar_t* zip) {
  Package package;
  std::string page;
  if (!package.Open(zip) || !package.Read(L"zzz:///insui/install.htm", &page)) {
    std::fprintf(stderr, "kzui_bench: cannot read insui/install.htm from %ls\n", zip);
    return false;
  }
  const wchar_t* const kSwitches[] = {L"install", L"download", L"installing"};
  double first_best = 1e9, switch_best[3] = {1e9, 1e9, 1e9};
  int elements = 0, width = 0, height = 0;
  for (int run = -1; run < 5; ++run) {
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, HTMLayoutClassNameW(), L"bench", WS_POPUP, 0, 0,
                                std::max(width, 1), std::max(height, 1), nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    HTMLayoutSetCallback(hwnd, &PackageNotify, &package);
    double t0 = Now();
    HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(page.data()), static_cast<UINT>(page.size()), L"zzz:///insui/");
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(hwnd, &root);
    HELEMENT div = ById(root, L"install_div");
    if (!div) {
      std::fprintf(stderr, "kzui_bench: the page has no install_div\n");
      DestroyWindow(hwnd);
      return false;
    }
    // The loading screen as the installer shows it once the page has loaded.
    HTMLayoutSetAttributeByName(div, "devVersion", L"0");
    HTMLayoutSetAttributeByName(div, "page", L"loading");
    HTMLayoutSetAttributeByName(div, "advanceView", L"hide");
    if (run < 0) {
      // An untimed first run finds the page's size, which the installer gives its window.
      width = HTMLayoutGetMinWidth(hwnd);
      height = HTMLayoutGetMinHeight(hwnd, width);
      HTMLayoutVisitElements(root, nullptr, nullptr, nullptr, &Count, &elements, 0);
      DestroyWindow(hwnd);
      continue;
    }
    // Showing the window paints it.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    first_best = std::min(first_best, Now() - t0);
    for (int k = 0; k < 3; ++k) {
      double t = Now();
      HTMLayoutSetAttributeByName(div, "page", kSwitches[k]);
      HTMLayoutUpdateElementEx(root, REDRAW_NOW);
      switch_best[k] = std::min(switch_best[k], Now() - t);
    }
    DestroyWindow(hwnd);
  }
  std::printf("UI package %ls, page insui/install.htm (%d elements, %d x %d):\n", zip, elements, width, height);
  std::printf("  first paint (loading screen): %.1f ms (aim: under 20 ms)\n", first_best);
  for (int k = 0; k < 3; ++k)
    std::printf("  switch to %ls: %.1f ms (aim: under 5 ms)\n", kSwitches[k], switch_best[k]);
  double first = 0, whole = 0, part = 0;
  PresentCost(width, height, &first, &whole, &part);
  std::printf("  the window system's own share here, for a layered window of this size: showing it with its first "
              "picture %.1f ms, a new picture %.1f ms, a change to a small part of it %.1f ms\n", first, whole, part);
  return true;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Pages made to exhaust an engine: the first paint of each (best of three), which the engine keeps to a few
// milliseconds by dropping what nests past a sane depth and by matching selectors without trying every chain
// of elements they could lie on.
void BenchHostile() {
  const int n = 5000;
  std::string deep = "<div class=a>" + Repeat("<div class=a>", n) + "<div class=a id=deepest>d</div>";
  std::string wide = "<div>" + Repeat("<p class=a>s</p>", 3000) + "</div>";
  const struct {
    const char* name;
    std::string page;
  } pages[] = {
      {"5000 nested :not()", "<style>div" + Repeat(":not(", n) + "#x" + Repeat(")", n) + "{height:9px}</style><div id=x>"},
      {"5000 nested @media blocks",
       "<style>" + Repeat("@media screen{", n) + "#x{height:9px}" + Repeat("}", n) + "</style><div id=x>"},
      {"20000 @media blocks", "<style>" + Repeat("@media print{}", 20000) + "#x{height:9px}</style><div id=x>"},
      {"8 descendant compounds over 5000 nested elements",
       "<style>.b .a .a .a .a .a .a .a .a{height:9px}</style>" + deep},
      {"8 sibling compounds over 3000 siblings", "<style>.b ~ .a ~ .a ~ .a ~ .a ~ .a ~ .a ~ .a ~ .a{height:9px}</style>" + wide},
      {"10000 nested inline blocks", Repeat("<b style='display:inline-block'>", 2 * n) + "x"},
  };
  std::printf("hostile pages, first paint:\n");
  for (const auto& p : pages) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, HTMLayoutClassNameW(), L"bench", WS_POPUP, 0, 0,
                                  640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      ShowWindow(hwnd, SW_SHOWNOACTIVATE);
      double t = Now();
      HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(p.page.data()), static_cast<UINT>(p.page.size()), L"");
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(hwnd, &root);
      HTMLayoutUpdateElementEx(root, REDRAW_NOW);
      best = std::min(best, Now() - t);
      DestroyWindow(hwnd);
    }
    std::printf("  %s: %.1f ms (aim: under 250 ms)\n", p.name, best);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  g_resources[L"zzz:///insui/main.css"] =
      "html,body{margin:0} body{width:640px;height:480px;font:12px Tahoma}"
      "#install_div{margin:0 auto;width:600px;background:#F4F6FA url(img/bg.png) repeat-x;border:1px solid #8899AA}"
      "#install_div .scr{display:none} #install_div[page=loading] .scr-loading{display:block}"
      "#install_div[page=install] .scr-install{display:block} #install_div[page=download] .scr-download{display:block}"
      ".caption{height:28px;background:#203040} #close,#minimize{display:inline-block;width:20px;height:20px}"
      ".row{padding:2px 8px;height:22px} .row:hover{background:#E0E8F0} a[type=check]{color:#203040}"
      "a[type=check]:checked{font-weight:bold} .note{color:#808080} #start_install{width:100px;height:30px;"
      "background:url(img/button.png)} progress{width:400px}";
  g_resources[L"zzz:///insui/lang.css"] = "@import url(extra.css); [lang=zh-cn] body{font-family:'WenQuanYi Micro Hei'}";
  g_resources[L"zzz:///insui/extra.css"] = ".scr p{margin:20px;text-align:center}";
  g_resources[L"zzz:///insui/img/bg.png"] = SolidPng(32, 0xD0E0F0FF);
  g_resources[L"zzz:///insui/img/logo.png"] = SolidPng(64, 0x2050A0FF);
  g_resources[L"zzz:///insui/img/icon.png"] = SolidPng(16, 0xF0A000FF);
  g_resources[L"zzz:///insui/img/button.png"] = SolidPng(30, 0x30A030FF);
  std::string page = Page();

  LARGE_INTEGER f, t0, t1, t2, t3;
  QueryPerformanceFrequency(&f);
  double first_best = 1e9, repaint_best = 1e9;
  int elements = 0;
  for (int run = 0; run < 5; ++run) {
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, HTMLayoutClassNameW(), L"bench", WS_POPUP, 0, 0, 640,
                                480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HTMLayoutSetCallback(hwnd, &Notify, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    QueryPerformanceCounter(&t0);
    HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(page.data()), static_cast<UINT>(page.size()), L"zzz:///insui/");
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(hwnd, &root);
    HTMLayoutUpdateElementEx(root, REDRAW_NOW);
    QueryPerformanceCounter(&t1);
    HELEMENT div = nullptr;
    HTMLayoutVisitElements(root, nullptr, "id", L"install_div", &First, &div, 0);
    QueryPerformanceCounter(&t2);
    HTMLayoutSetAttributeByName(div, "page", L"install");
    HTMLayoutUpdateElementEx(root, REDRAW_NOW);
    QueryPerformanceCounter(&t3);
    first_best = std::min(first_best, Ms(t0, t1, f));
    repaint_best = std::min(repaint_best, Ms(t2, t3, f));
    if (!elements) HTMLayoutVisitElements(root, nullptr, nullptr, nullptr, &Count, &elements, 0);
    DestroyWindow(hwnd);
  }
  std::printf("synthetic page (%d elements):\n  first full paint: %.1f ms (aim: under 50 ms)\n"
              "  repaint after the screen switch: %.1f ms (aim: under 8 ms)\n",
              elements, first_best, repaint_best);
  BenchHostile();
  return argc > 1 && !BenchPackage(argv[1]) ? 1 : 0;
}
