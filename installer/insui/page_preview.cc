/*
 * Opens a page of a zipped UI package in a popup window, where it can be measured, changed and
 * inspected without the installer. Open creates the view, FitAndShow brings it to its minimum
 * size, and Refresh has to follow a change of attributes before boxes are read or pictures taken.
 * While the page loads, the overridden handlers record translated texts, requested addresses and
 * served addresses. The free functions handle messages, set element states and contents, and tell
 * what is visible.
 */
#include "installer/insui/page_preview.h"

#include <cstdio>
#include <set>

#include "foundation/json_text.h"
#include "foundation/text_helpers.h"

namespace {

// Returning FALSE keeps the visit going, so the vector receives each element visited.
BOOL CALLBACK TakeEvery(HELEMENT element, LPVOID param) {
  static_cast<std::vector<HELEMENT>*>(param)->push_back(element);
  return FALSE;
}

}  // namespace

CPagePreview* CPagePreview::Open(const std::wstring& zip, const std::wstring& page) {
  ViewCreateParams record;
  if (!InitViewCreateParams(SourceZipFile, 0, page.c_str(), &record, zip.c_str(), nullptr)) return nullptr;
  record.subscription = HANDLE_ALL;
  record.resizable = false;
  record.layered = true;
  CPagePreview* view = new CPagePreview(record);
  // Only a provisional size; FitAndShow replaces it once the page can be measured.
  RECT rect = {0, 0, 470, 100};
  if (view->Create(nullptr, rect, L"preview", WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) {
    // Without a window the view is of no use to the caller, so it is deleted here and null
    // returned.
    delete view;
    return nullptr;
  }
  return view;
}

// The width is settled first because the height depends on it: text wraps differently at another
// width.
SIZE CPagePreview::MinimumSize() {
  SIZE size = {HTMLayoutGetMinWidth(m_hWnd), 0};
  size.cy = HTMLayoutGetMinHeight(m_hWnd, size.cx);
  return size;
}

SIZE CPagePreview::FitAndShow(int x, int y, bool show) {
  Refresh(0);
  SIZE size = MinimumSize();
  // Stored before the window is resized, so that GetMinTrackSize already answers with the new
  // minimum.
  m_minTrack = POINT{size.cx, size.cy};
  SetWindowPos(HWND_TOP, x, y, size.cx, size.cy, SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
  Refresh(200);
  return size;
}

void CPagePreview::Resize(int width, int height) {
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Refresh(100);
}

// Styles are reset for the whole tree, since an attribute on one element can change which rules
// apply far below it. With ms at 0 the waiting messages are still handled once.
void CPagePreview::Refresh(DWORD ms) {
  if (m_rootElement != nullptr)
    HTMLayoutUpdateElementEx(m_rootElement, RESET_STYLE_THIS | RESET_STYLE_DEEP | MEASURE_INPLACE | MEASURE_DEEP |
                                                REDRAW_NOW);
  PumpMessages(ms);
}

HELEMENT CPagePreview::Find(const wchar_t* id) const { return FindElementById(m_rootElement, id); }

HELEMENT CPagePreview::Select(const char* selector) const { return FindFirstElement(m_rootElement, selector); }

std::string CPagePreview::ShownBoxesJson() const {
  std::vector<HELEMENT> elements;
  if (m_rootElement != nullptr) HTMLayoutVisitElements(m_rootElement, nullptr, nullptr, nullptr, &TakeEvery, &elements, 0);
  std::set<std::wstring> seen;
  std::string json = "{";
  for (HELEMENT element : elements) {
    const std::wstring id = GetElementAttribute(element, "id");
    RECT box;
    // The id enters seen before visibility is checked, so only the first element with a given id
    // counts: if that one is hidden, a visible duplicate is left out as well.
    if (id.empty() || !seen.insert(id).second || !ShownBox(element, &box)) continue;
    // A 32-bit long takes at most 11 characters, so four of them, 10 characters of punctuation and
    // the terminator need 55.
    char numbers[80];
    std::snprintf(numbers, sizeof(numbers), ": [%ld, %ld, %ld, %ld]", box.left, box.top, box.right, box.bottom);
    json += (json.size() > 1 ? ", \"" : "\"") + JsonEscape(WideToUtf8(id)) + "\"" + numbers;
  }
  return json + "}";
}

void CPagePreview::GetMinTrackSize(POINT* size) { *size = m_minTrack; }

// The base class translates first, so the recorded text is the final one; it is recorded whatever
// the result.
bool CPagePreview::TranslateHtml(const std::string& input, std::string& output) {
  const bool done = CHTMLViewImpl<CPagePreview>::TranslateHtml(input, output);
  m_translated.push_back(output);
  return done;
}

LRESULT CPagePreview::OnLoadData(HL_NMHDR_LOAD_DATA* request) {
  m_requested.push_back(request->uri);
  return CHTMLViewImpl<CPagePreview>::OnLoadData(request);
}

// An answer without data is not recorded, which leaves its address in m_requested only.
LRESULT CPagePreview::OnDataLoaded(HL_NMHDR_DATA_LOADED* loaded) {
  if (loaded->data != nullptr && loaded->dataSize > 0) m_served.push_back(loaded->uri);
  return 0;
}

// The body runs once even for 0 ms. The unsigned difference stays right when the tick count wraps:
// from 0xFFFFFFF0 to 0x10 it is 32.
void PumpMessages(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (ms > 0) Sleep(10);
  } while (GetTickCount() - start < ms);
}

void SetHover(HELEMENT element) {
  if (element != nullptr) HTMLayoutSetElementState(element, STATE_HOVER, 0, TRUE);
}

void SetEditText(HELEMENT element, const std::wstring& text) {
  if (element == nullptr) return;
  TEXT_VALUE_PARAMS params = {};
  params.methodID = SET_TEXT_VALUE;
  params.text = text.c_str();
  params.length = static_cast<UINT>(text.size());
  HTMLayoutCallBehaviorMethod(element, &params);
}

void SetHtml(HELEMENT element, const std::string& utf8) {
  if (element != nullptr)
    HTMLayoutSetElementHtml(element, reinterpret_cast<LPCBYTE>(utf8.data()), static_cast<DWORD>(utf8.size()),
                            SIH_REPLACE_CONTENT);
}

// Visible means a border box with positive width and height. box is filled whenever the engine
// gives a location, even if the answer is then false, and is left untouched otherwise.
bool ShownBox(HELEMENT element, RECT* box) {
  RECT r = {};
  if (element == nullptr || HTMLayoutGetElementLocation(element, &r, ROOT_RELATIVE | BORDER_BOX) != HLDOM_OK)
    return false;
  if (box != nullptr) *box = r;
  return r.right > r.left && r.bottom > r.top;
}

bool IsShown(HELEMENT element) { return ShownBox(element, nullptr); }

// Two offer rows in UTF-8, both checked, the first with a licence link and the second with a note.
// The ids are the same in both languages, so tests can look the rows up whatever their text.
std::string SampleOfferLines(bool chinese) {
  const char* const name1 = chinese ? "\xE6\x8B\xBE\xE7\xAC\x94\xE7\xAC\x94\xE8\xAE\xB0" : "Quill Notes";
  const char* const link = chinese ? "\xE6\x9F\xA5\xE7\x9C\x8B\xE7\x94\xA8\xE6\x88\xB7\xE8\xAE\xB8\xE5\x8F\xAF\xE5\x8D\x8F\xE8\xAE\xAE"
                                   : "View user license";
  const char* const name2 = chinese ? "\xE5\xA4\xA9\xE9\x99\x85\xE5\xA4\xA9\xE6\xB0\x94" : "Skyline Weather";
  const char* const note = chinese ? "\xE6\xA1\x8C\xE9\x9D\xA2\xE4\xB8\x8A\xE7\x9A\x84\xE6\x9C\xAC\xE5\x9C\xB0\xE5\xA4\xA9\xE6\xB0\x94"
                                   : "Local forecasts on your desktop";
  return std::string("<div><a type=\"check\" id=\"offer_notes\" checked>") + name1 +
         "</a><a id=\"BindLicense\" type=\"button\" class=\"link2\" href=\"#\" url=\"https://quill.example/eula\"> [ " +
         link + " ]</a></div><div><a type=\"check\" id=\"offer_weather\" checked>" + name2 +
         "</a><span class=\"note\"> [ " + note + " ]</span></div>";
}
