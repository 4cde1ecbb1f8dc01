// Test fixture for the engine: a real top-level window of the engine's class with a host that serves
// resources from a map and records the requests, and a window event handler that records the events.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/kzui/htmlayout.h"

namespace kzui_test {

struct RecordedEvent {
  UINT group;
  UINT code;
  HELEMENT target;
  HELEMENT he;
  UINT key;
  std::wstring target_id;
  UINT target_state;  // the target's state bits when the event arrived
};

class TestWindow {
 public:
  // A WS_POPUP window of the engine's class at (x, y), w x h, optionally layered and shown.
  TestWindow(int w, int h, bool layered = false, bool show = false, int x = 0, int y = 0);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  BOOL Load(const std::string& html, const wchar_t* base = L"zzz:///test/");
  HELEMENT Root() const;
  // The first element below the root with that id (borrowed), or null.
  HELEMENT Find(const char* id) const;
  // The attribute's text; "<null>" when missing.
  std::wstring Attr(HELEMENT e, const char* name) const;
  std::wstring Text(HELEMENT e) const;
  UINT State(HELEMENT e) const;
  // The element's box in that area, or {-1,-1,-1,-1} when the engine gives none.
  RECT Box(HELEMENT e, UINT area) const;
  // A click at client (x, y) through real mouse messages.
  void Click(int x, int y);
  void ClickCenter(HELEMENT e);
  // Runs the window's pending messages.
  void Pump();
  std::vector<std::wstring> EventIds(UINT group, UINT code) const;

  std::map<std::wstring, std::string> resources;   // answered through HTMLayoutDataReady
  std::vector<std::pair<std::wstring, UINT>> requests;  // every load-data request: URI and type
  int documents_completed = 0;
  std::function<void()> on_document_complete;
  std::vector<RecordedEvent> events;
  std::function<bool(const RecordedEvent&)> answer;  // a handler's answer; false by default

 private:
  static LRESULT CALLBACK Notify(UINT code, LPVOID notification, LPVOID param);
  static BOOL CALLBACK OnEvent(LPVOID tag, HELEMENT he, UINT group, LPVOID params);

  HWND hwnd_ = nullptr;
};

}  // namespace kzui_test
