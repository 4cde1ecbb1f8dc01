// The installer's side of the page contract: the screens selected by the attributes of install_div, the options
// reflected on the options screen, the offer list and the offers the user kept, the download's progress and the
// window's caption.
#include <set>
#include <vector>

#include "foundation/text_helpers.h"
#include "installer/html_escape.h"
#include "installer/install_folder.h"
#include "installer/main_dlg.h"
#include "installer/page_elements.h"
#include "installer/ui_strings.h"

namespace {

// The options screen's view for the configuration's AdvView.
const wchar_t* AdvanceViewText(int advView) {
  switch (advView) {
    case 0: return L"hide";
    case 1: return L"license";
    case 2: return L"advoptions";
    default: return L"show";
  }
}

// One line of the offer list. Every text of the offer service is written as HTML text, so that it shows as it
// is and never becomes markup; the checkbox's id reads back as the offer's Id.
std::wstring OfferLine(const BindOffer& offer) {
  const std::wstring id = EscapeHtml(offer.Id);
  const std::wstring name = EscapeHtml(offer.Name);
  if (!offer.Agreement.empty()) {
    return L"<div><a type=\"check\" id=\"" + id + L"\" checked>" + name +
           L"</a><a id=\"BindLicense\" type=\"button\" class=\"link2\" href=\"#\" url=\"" +
           EscapeHtml(offer.Agreement) + L"\"> [ " + EscapeHtml(ui_text::ViewUserLicense) + L" ]</a></div>";
  }
  return L"<div><a type=\"check\" id=\"" + id + L"\" checked>" + name + L"</a><span class=\"note\"> [ " +
         EscapeHtml(offer.Description) + L" ]</span></div>";
}

}  // namespace

void CMainDlg::ShowLoadingPage() {
  HELEMENT page = FindElementById(m_rootElement, L"install_div");
  SetElementAttribute(page, "devVersion", L"0");
  SetElementAttribute(page, "page", L"loading");
  SetElementAttribute(page, "advanceView", L"hide");
}

void CMainDlg::ShowInstallPage() {
  if (m_rootElement == nullptr) return;
  HELEMENT page = FindElementById(m_rootElement, L"install_div");
  SetElementAttribute(page, "page", L"install");
  SetElementAttribute(page, "advanceView", AdvanceViewText(g_advView));

  if (g_previousInstall) {
    SetElementAttribute(FindElementById(m_bodyElement, L"firsttitle"), "hide", L"1");
    SetElementAttribute(FindElementById(m_bodyElement, L"overtitle"), "hide", L"0");
  }
  SetElementText(FindElementById(m_bodyElement, L"disk_free"), FormatFreeSpace());
  SetElementChecked(FindElementById(m_bodyElement, L"accept_license"), g_userLicenseChecked != 0);
  SetElementAttribute(FindFirstElement(m_bodyElement, "div[class='license']"), "hide", g_showEula ? L"0" : L"1");

  HELEMENT folder = FindElementById(m_bodyElement, L"inst_directory");
  SetElementAttribute(folder, "value", g_installDir.c_str());
  if (!g_installDir.empty()) SetElementText(folder, g_installDir);

  SetElementChecked(FindElementById(m_bodyElement, L"desktop_shortcut"), g_desktopShortcut != 0);
  SetElementChecked(FindElementById(m_bodyElement, L"startup_shortcut"), g_startupShortcut != 0);
  SetElementChecked(FindElementById(m_bodyElement, L"quick_launch_shortcut"), g_quickLaunchShortcut != 0);
  SetElementChecked(FindElementById(m_bodyElement, L"accept"), g_userLicenseChecked != 0);
  // The free space plays no part here; the start controls and the Enter key test it.
  SetElementEnabled(FindElementById(m_bodyElement, L"start_install"), g_userLicenseChecked != 0);
  SetElementEnabled(FindElementById(m_bodyElement, L"start_use"), g_userLicenseChecked != 0);
  SetElementChecked(FindElementById(m_bodyElement, L"KzUEIP"), g_ueip != 0);
  SetElementChecked(FindElementById(m_bodyElement, L"setdefaultbrowser"), g_setDefaultBrowser != 0);
}

void CMainDlg::ShowOfferList() {
  if (m_rootElement == nullptr) return;
  HELEMENT list = FindElementById(m_bodyElement, L"KzSoftBindList");
  if (list != nullptr) HTMLayoutSetElementHtml(list, nullptr, 0, SIH_REPLACE_CONTENT);
  if (!g_offerListReady) return;
  if (!g_hasBindOffers) {
    SetElementAttribute(list, "hide", L"1");
    return;
  }
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "bundle", L"1");
  if (list == nullptr) return;
  SetElementAttribute(list, "hide", nullptr);
  std::wstring lines;
  std::set<std::wstring> listed;
  for (const BindOffer& offer : g_bindOffers) {
    // An Id that the page, the handler table or an earlier offer has already could not be told from that
    // element: a click would reach that element's handler, and the offer would be handed over by that element's
    // state. Such an offer is left out.
    if (offer.Id.empty() || HasElementHandler(offer.Id) || FindElementById(m_rootElement, offer.Id.c_str()) ||
        !listed.insert(offer.Id).second) {
      continue;
    }
    lines += OfferLine(offer);
  }
  const std::string html = WideToUtf8(lines);
  HTMLayoutSetElementHtml(list, reinterpret_cast<LPCBYTE>(html.data()), static_cast<DWORD>(html.size()),
                          SIH_REPLACE_CONTENT);
}

void CMainDlg::ShowDownloadPage() {
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "page", L"download");
  SetProgress(0);
  g_stage = 2;
}

void CMainDlg::ShowInstallingPage() {
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "page", L"installing");
  g_stage = 3;
}

void CMainDlg::ShowLaunchPage() {
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "page", L"launch");
  g_stage = 4;
  // Also a hide still to come is called off: the launch screen is not hidden 500 ms after it appeared.
  if (!CancelPendingHide() && !m_hiddenToTray) return;
  ShowFromTray();
  if (::IsWindow(m_popupWnd)) ::PostMessageW(m_popupWnd, WM_CLOSE, 0, 0);
}

void CMainDlg::SetPageLanguage() {
  const bool chinese = g_chineseEdition || lstrcmpiW(g_languageCode.c_str(), L"zh-cn") == 0;
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "lang", chinese ? L"zh-cn" : L"en");
}

void CMainDlg::SetCaptionFromTitle() {
  const std::wstring title = GetElementText(FindFirstElement(m_rootElement, "title"));
  SetWindowText(title.empty() ? ui_text::DlgTitle.c_str() : title.c_str());
}

void CMainDlg::SetAutoHide(bool on) {
  if (m_rootElement == nullptr) return;
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "autohide", on ? L"1" : L"0");
  HTMLayoutUpdateElementEx(m_rootElement, kRestyleAll);
}

void CMainDlg::ClearAlert() {
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "alert", L"");
}

void CMainDlg::SetProgress(int percent) {
  if (IsWindow() && m_rootElement != nullptr) ShowDownloadPercent(m_rootElement, percent);
}

void CMainDlg::CollectSelectedOffers() {
  if (m_rootElement == nullptr) return;
  g_bindInfo.clear();
  std::vector<BindOffer> kept;
  // Only the list's own checkboxes count, never a page element of the same id.
  HELEMENT list = FindElementById(m_bodyElement, L"KzSoftBindList");
  // A checkbox stands for the first offer of its Id only; a later offer of that Id was not shown.
  std::set<std::wstring> named;
  for (const BindOffer& offer : g_bindOffers) {
    HELEMENT box = FindElementById(list, offer.Id.c_str());
    if (box == nullptr || !named.insert(offer.Id).second) continue;
    const bool checked = IsElementChecked(box);
    if (checked) kept.push_back(offer);
    g_bindInfo += offer.Id + (checked ? L"=1&" : L"=0&");
  }
  g_bindOffers.swap(kept);
}
