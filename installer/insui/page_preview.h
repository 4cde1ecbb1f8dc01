// A layered view over one page of a UI package, for looking at the installer's pages and checking their
// contract outside the installer. It loads the page as the installer's windows do (a zip file, $KEY$ tokens from
// g_languageIniPath and g_licensePath), keeps every HTML text it translated and every resource it was asked for
// and served, and sizes itself to the page's minimum size as the main window does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "htmlview/html_view_impl.h"
#include "installer/page_elements.h"

class CPagePreview : public CHTMLViewImpl<CPagePreview> {
 public:
  DECLARE_WND_SUPERCLASS(L"HarbexPagePreviewCls", nullptr)

  BEGIN_MSG_MAP(CPagePreview)
    CHAIN_MSG_MAP(CHTMLViewImpl<CPagePreview>)
  END_MSG_MAP()

  // Opens the page (an entry such as "insui/install.htm") of the zip file as a hidden layered popup window;
  // null when the window cannot be made. The object deletes itself with its window (DestroyWindow).
  static CPagePreview* Open(const std::wstring& zip, const std::wstring& page);

  // Sizes the window to the page's minimum width and the minimum height for it, puts it at (x, y) and shows it
  // without activating it (or leaves it hidden, laid out all the same); the size.
  SIZE FitAndShow(int x, int y, bool show = true);
  // Gives the window this outer size (a window larger than its page, as the installer's is) and lays the page
  // out for it again.
  void Resize(int width, int height);
  // The page's minimum size now (its width, and its height for that width).
  SIZE MinimumSize();
  // Restyles, re-measures and redraws the whole page, then lets the window work for ms milliseconds.
  void Refresh(DWORD ms);

  HELEMENT Root() const { return m_rootElement; }
  // The first element, in document order, with this id or matching this CSS selector; null when there is none.
  HELEMENT Find(const wchar_t* id) const;
  HELEMENT Select(const char* selector) const;
  // Every element that has an id and is displayed, with its border box relative to the root (client
  // coordinates), as one JSON object {"id": [left, top, right, bottom], ...}; of elements sharing an id, the first
  // in document order.
  std::string ShownBoxesJson() const;

  // Every HTML text the view translated (the page first), every URI the engine asked for and every URI served.
  const std::vector<std::string>& translated() const { return m_translated; }
  const std::vector<std::wstring>& requested() const { return m_requested; }
  const std::vector<std::wstring>& served() const { return m_served; }

  void GetMinTrackSize(POINT* size) override;
  bool IsCaptionPoint(POINT point) override { return false; }
  bool TranslateHtml(const std::string& input, std::string& output) override;
  LRESULT OnLoadData(HL_NMHDR_LOAD_DATA* request) override;
  LRESULT OnDataLoaded(HL_NMHDR_DATA_LOADED* loaded) override;

 private:
  explicit CPagePreview(const ViewCreateParams& params) : CHTMLViewImpl<CPagePreview>(params) {}

  POINT m_minTrack = {100, 100};
  std::vector<std::string> m_translated;
  std::vector<std::wstring> m_requested;
  std::vector<std::wstring> m_served;
};

// Runs the thread's messages for ms milliseconds.
void PumpMessages(DWORD ms);

// Element helpers besides those of page_elements.h; each does nothing with a null element.
void SetHover(HELEMENT element);
// The text of an edit (the engine's set-text behaviour method, as the installer fills the folder field).
void SetEditText(HELEMENT element, const std::wstring& text);
void SetHtml(HELEMENT element, const std::string& utf8);
// The element's border box relative to the root; false when it is not displayed (it or an ancestor has
// display: none) or its box is empty.
bool ShownBox(HELEMENT element, RECT* box);
bool IsShown(HELEMENT element);

// Offer lines as the installer writes them into KzSoftBindList (UTF-8): one with an agreement link and one with
// a description, in English or in Chinese.
std::string SampleOfferLines(bool chinese);
