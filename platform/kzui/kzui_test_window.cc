/*
 * Drives a real engine window from test code and keeps a log of what the engine asks for and
 * reports. The constructor creates the window and hooks up Notify, which answers load requests
 * from the resources map and counts finished documents, and OnEvent, which appends key, mouse and
 * behavior events to a list. A test fills resources before it calls Load, clicks through window
 * messages, and then reads the lists or looks elements up by id. Both callbacks are given the
 * object's own address, so it must outlive the window.
 */
#include "platform/kzui/kzui_test_window.h"

#include <cstring>

namespace kzui_test {

namespace {

// Returning TRUE ends the visit, so param keeps the first match; a visit that went on would
// overwrite it.
BOOL CALLBACK FirstElement(HELEMENT he, LPVOID param) {
  *static_cast<HELEMENT*>(param) = he;
  return TRUE;
}

}  // namespace

TestWindow::TestWindow(int w, int h, bool layered, bool show, int x, int y) {
  hwnd_ = CreateWindowExW(layered ? WS_EX_LAYERED : 0, HTMLayoutClassNameW(), L"kzui test", WS_POPUP, x, y, w, h, nullptr,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  // Both callbacks go in before the window is shown, so that what showing it raises is recorded
  // too.
  HTMLayoutSetCallback(hwnd_, &TestWindow::Notify, this);
  HTMLayoutWindowAttachEventHandler(hwnd_, &TestWindow::OnEvent, this, HANDLE_ALL);
  if (show) {
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
  }
}

TestWindow::~TestWindow() {
  // The window may already have been destroyed during the test. Pump then empties the queue so
  // that nothing is left over for a later window.
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  Pump();
}

BOOL TestWindow::Load(const std::string& html, const wchar_t* base) {
  return HTMLayoutLoadHtmlEx(hwnd_, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()), base);
}

LRESULT CALLBACK TestWindow::Notify(UINT code, LPVOID notification, LPVOID param) {
  TestWindow* self = static_cast<TestWindow*>(param);
  if (code == HLN_LOAD_DATA) {
    auto* nm = static_cast<HL_NMHDR_LOAD_DATA*>(notification);
    // Each request is logged, also one the map has no answer for; the return value is LOAD_OK
    // either way.
    self->requests.push_back({nm->uri, nm->dataType});
    auto it = self->resources.find(nm->uri);
    if (it != self->resources.end()) {
      std::string copy = it->second;  // the engine must copy: this buffer goes away at once
      HTMLayoutDataReady(nm->hdr.hwndFrom, nm->uri, copy.empty() ? nullptr : reinterpret_cast<LPBYTE>(&copy[0]),
                         static_cast<DWORD>(copy.size()));
      // Overwriting the bytes makes an engine that kept the pointer show wrong content at once.
      std::memset(&copy[0], 'X', copy.size());
    }
    return LOAD_OK;
  }
  if (code == HLN_DOCUMENT_COMPLETE) {
    ++self->documents_completed;
    if (self->on_document_complete) self->on_document_complete();
  }
  return 0;
}

BOOL CALLBACK TestWindow::OnEvent(LPVOID tag, HELEMENT he, UINT group, LPVOID params) {
  TestWindow* self = static_cast<TestWindow*>(tag);
  RecordedEvent ev = {group, 0, nullptr, he, 0, L"", 0};
  if (group == HANDLE_BEHAVIOR_EVENT) {
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(params);
    ev.code = p->cmd;
    ev.target = p->heTarget;
    ev.he = p->he;
  } else if (group == HANDLE_KEY) {
    auto* p = static_cast<KEY_PARAMS*>(params);
    ev.code = p->cmd;
    ev.target = p->target;
    ev.key = p->key_code;
  } else if (group == HANDLE_MOUSE) {
    auto* p = static_cast<MOUSE_PARAMS*>(params);
    ev.code = p->cmd;
    ev.target = p->target;
    // Pointer travel is neither recorded nor passed to answer, so the move that Click sends first
    // stays out of the log.
    if (ev.code == MOUSE_MOVE || ev.code == MOUSE_ENTER || ev.code == MOUSE_LEAVE) return FALSE;
  } else {
    return FALSE;
  }
  if (ev.target) {
    // Id and state are read now, because the element may have changed or gone when the test reads
    // the list.
    ev.target_id = self->Attr(ev.target, "id");
    ev.target_state = self->State(ev.target);
  }
  self->events.push_back(ev);
  return self->answer ? self->answer(ev) : FALSE;
}

HELEMENT TestWindow::Root() const {
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(hwnd_, &root);
  return root;
}

HELEMENT TestWindow::Find(const char* id) const {
  HELEMENT found = nullptr;
  // Widens byte by byte, which is right for ASCII ids only.
  std::wstring wid(id, id + std::strlen(id));
  if (Root()) HTMLayoutVisitElements(Root(), nullptr, "id", wid.c_str(), &FirstElement, &found, 0);
  return found;
}

std::wstring TestWindow::Attr(HELEMENT e, const char* name) const {
  LPCWSTR v = nullptr;
  if (HTMLayoutGetAttributeByName(e, name, &v) != HLDOM_OK || !v) return L"<null>";
  return v;
}

std::wstring TestWindow::Text(HELEMENT e) const {
  LPCWSTR t = nullptr;
  HTMLayoutGetElementInnerText16(e, &t);
  return t ? t : L"";
}

UINT TestWindow::State(HELEMENT e) const {
  UINT s = 0;
  HTMLayoutGetElementState(e, &s);
  return s;
}

RECT TestWindow::Box(HELEMENT e, UINT area) const {
  RECT r = {-1, -1, -1, -1};
  HTMLayoutGetElementLocation(e, &r, area);
  return r;
}

void TestWindow::Click(int x, int y) {
  SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void TestWindow::ClickCenter(HELEMENT e) {
  // Root-relative coordinates serve as client coordinates here. A box from 10 to 50 is clicked at
  // 30.
  RECT r = Box(e, ROOT_RELATIVE | BORDER_BOX);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void TestWindow::Pump() {
  MSG msg;
  // The null window handle takes the messages of all windows of this thread.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::vector<std::wstring> TestWindow::EventIds(UINT group, UINT code) const {
  std::vector<std::wstring> ids;
  for (const RecordedEvent& e : events)
    if (e.group == group && e.code == code) ids.push_back(e.target_id);
  return ids;
}


}  // namespace kzui_test
