// Benchmark of the engine on a page of the size of an installer page: a few hundred elements, two style
// sheets and images. Prints the time of the first full paint (load, styles, layout, paint, present) and of the
// repaint after one attribute switches the screen, each the best of several runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/kzui/htmlayout.h"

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

}  // namespace

int wmain() {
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
  std::printf("elements: %d\nfirst full paint: %.1f ms\nrepaint after the screen switch: %.1f ms\n", elements,
              first_best, repaint_best);
  return 0;
}
