// The demo's stand-in for the installed browser: it leaves its start record beside itself and opens a window
// titled "Torvane" with a page that says the browser is installed. Exit code 0 once the window is closed, 1 when
// it could not be shown.
#include <windows.h>

#include "demo/run_mark.h"

namespace {

const wchar_t kWindowClass[] = L"TorvaneStandInWnd";

// Draws the page: a coloured banner with the heading, then one line of text below it.
void PaintPage(HWND window, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

  RECT banner = client;
  banner.bottom = client.top + 120;
  HBRUSH bannerBrush = CreateSolidBrush(RGB(0x1f, 0x5f, 0xbf));
  FillRect(dc, &banner, bannerBrush);
  DeleteObject(bannerBrush);

  SetBkMode(dc, TRANSPARENT);
  HFONT heading = CreateFontW(-36, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, heading);
  SetTextColor(dc, RGB(0xff, 0xff, 0xff));
  DrawTextW(dc, L"Torvane is installed", -1, &banner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  HFONT body = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  SelectObject(dc, body);
  SetTextColor(dc, RGB(0x33, 0x33, 0x33));
  RECT text = client;
  text.top = banner.bottom + 24;
  DrawTextW(dc, L"The demo stand-in of the Torvane browser was laid out by its setup package.", -1, &text,
            DT_CENTER | DT_TOP | DT_SINGLELINE);

  SelectObject(dc, oldFont);
  DeleteObject(body);
  DeleteObject(heading);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintPage(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  WriteRunMark();

  WNDCLASSEXW windowClass = {sizeof(windowClass)};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass)) return 1;
  HWND window = CreateWindowExW(0, kWindowClass, L"Torvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720,
                                420, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
