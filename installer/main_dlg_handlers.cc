// The page's events turned into installer actions: clicks and edit changes routed by the id of their target to
// a fixed table of handlers, and the Enter and Escape keys by install stage.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <ctime>
#include <map>
#include <string>

#include "installer/close_policy.h"
#include "installer/folder_selector.h"
#include "installer/install_folder.h"
#include "installer/main_dlg.h"
#include "installer/page_elements.h"
#include "installer/ui_strings.h"
#include "installer/web_link.h"

namespace {

// The handler table, shared by every main window of the process and filled once.
std::map<std::wstring, CMainDlg::ElementHandler>& ElementHandlers() {
  // Built at the first call, so the table exists whenever it is first asked for, whatever the
  // order in which the program's globals are set up.
  static std::map<std::wstring, CMainDlg::ElementHandler> handlers;
  return handlers;
}

// Gives null for a null element and for one without a parent, which the callers use to turn such
// targets away.
HELEMENT ParentOf(HELEMENT element) {
  HELEMENT parent = nullptr;
  if (element != nullptr) HTMLayoutGetParentElement(element, &parent);
  return parent;
}

// The option variables take exactly 1 or 0.
int CheckedFlag(const BEHAVIOR_EVENT_PARAMS& params) { return IsElementChecked(params.heTarget) ? 1 : 0; }

// Opens the address in the target's attribute url; only web addresses are ever opened.
void OpenTargetUrl(CMainDlg* window, const BEHAVIOR_EVENT_PARAMS& params) {
  if (HasElementAttribute(params.heTarget, "url")) {
    OpenWebLink(window->m_hWnd, GetElementAttribute(params.heTarget, "url").c_str());
  }
}

// Takes the free space of the folder's drive and shows it in the element disk_free under start.
void ShowFreeSpace(HELEMENT start, const std::wstring& folder) {
  // Must come before the text is made: FormatFreeSpace takes no argument, so the new figure has to
  // be in g_freeSpace by then.
  g_freeSpace = GetDiskFreeBytes(folder.c_str());
  HELEMENT diskFree = FindElementById(start, L"disk_free");
  SetElementText(diskFree, FormatFreeSpace());
  RedrawElement(diskFree);
}

}  // namespace

// Has to run before page events are expected to work, since an empty table matches no id. A second
// call finds the table filled and returns.
void CMainDlg::InitElementHandlers() {
  auto& handlers = ElementHandlers();
  if (!handlers.empty()) return;
  handlers = {
      {L"minimize", &OnMinimizeButton},
      {L"close", &OnCloseButton},
      {L"open_directory", &OnOpenDirectory},
      {L"accept", &OnAcceptLicense},
      {L"accept_license", &OnAcceptLicense},
      {L"desktop_shortcut", &OnDesktopShortcut},
      {L"startup_shortcut", &OnStartupShortcut},
      {L"quick_launch_shortcut", &OnQuickLaunchShortcut},
      {L"setdefaultbrowser", &OnSetDefaultBrowser},
      {L"KzUEIP", &OnUeipCheck},
      {L"enable_dock", &OnEnableDock},
      {L"BindLicense", &OnBindLicense},
      {L"ueipLink", &OnUeipLink},
      {L"start_install", &OnStartInstall},
      {L"start_use", &OnStartUse},
      {L"complete", &OnComplete},
      {L"launch_now", &OnLaunchNow},
      {L"inst_directory", &OnInstDirectoryChanged},
      {L"BTN_EXIT", &OnBtnExit},
      {L"BTN_CONTINUE", &OnBtnContinue},
      {L"BTN_CANCEL", &OnBtnCancel},
  };
}

bool CMainDlg::HasElementHandler(const std::wstring& id) { return ElementHandlers().count(id) != 0; }

void CMainDlg::DispatchElementEvent(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params,
                                    const wchar_t* id) {
  const auto& handlers = ElementHandlers();
  const auto found = handlers.find(id);
  // An id outside the table is not an error; its event simply has no handler here.
  if (found != handlers.end()) found->second(window, he, params);
}

bool CMainDlg::handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT target = params.heTarget;
  // The root of the page has no parent and is turned away too, before on_event sees it.
  if (target == nullptr || ParentOf(target) == nullptr) return false;
  if (params.cmd == BUTTON_CLICK || params.cmd == EDIT_VALUE_CHANGED) {
    if (HasElementAttribute(target, "id")) {
      // The temporary string behind c_str() lives until the whole call has returned, so the id
      // stays valid while the handler runs.
      DispatchElementEvent(this, he, params, GetElementAttribute(target, "id").c_str());
    }
  }
  // Runs for every command that got past the first test, handled by the table or not, and it alone
  // decides the return value.
  return on_event(he, target, params.cmd, params.reason);
}

bool CMainDlg::handle_key(HELEMENT he, KEY_PARAMS& params) {
  if (params.cmd == KEY_CHAR) {
    // On the way out (the window may still be hiding) Enter neither starts nor ends anything.
    if (params.key_code == VK_RETURN && !Closing()) {
      if (g_stage == 1 && g_freeSpace != 0 && g_userLicenseChecked != 0 && !ExitQuestionShown()) {
        StartDownload();
      } else if (g_stage == 4) {
        // The launch screen is done: the window hides, then the run ends.
        m_endAfterHide = true;
        HideLater();
      }
    } else if (params.key_code == VK_ESCAPE) {
      PostMessage(WM_CLOSE, kCloseAsked, 0);
    }
  }
  return htmlayout::event_handler::handle_key(he, params);
}

// Keeps both start buttons in the same state. The start element is where the search begins, so it
// must contain them.
void CMainDlg::EnableStartControls(HELEMENT start, bool enabled) {
  for (const wchar_t* id : {L"start_install", L"start_use"}) {
    HELEMENT control = FindElementById(start, id);
    SetElementEnabled(control, enabled);
    RedrawElement(control);
  }
}

void CMainDlg::OnMinimizeButton(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (window->IsWindow()) window->ShowWindow(SW_MINIMIZE);
}

void CMainDlg::OnCloseButton(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (window->IsWindow()) window->PostMessage(WM_CLOSE, kCloseAsked, 0);
}

void CMainDlg::OnOpenDirectory(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (!window->IsWindow() || window->m_bodyElement == nullptr) return;
  // The picker works on a copy, so a cancelled choice leaves g_installDir as it was.
  std::wstring path = g_installDir;
  if (ChooseInstallFolder(window->m_hWnd, path, ui_text::SelectInstallDir.c_str(), 0) != 1) return;
  HELEMENT body = window->m_bodyElement;
  HELEMENT folder = FindElementById(body, L"inst_directory");
  // Leaves before anything is changed: without the edit field to show it, the choice is dropped.
  if (folder == nullptr) return;
  TEXT_VALUE_PARAMS text = {};
  // The edit's content is set through its behavior method; path must outlive the call because text
  // holds only a pointer into it.
  text.methodID = SET_TEXT_VALUE;
  text.text = path.c_str();
  text.length = static_cast<UINT>(path.size());
  HTMLayoutCallBehaviorMethod(folder, &text);
  RedrawElement(folder);

  ShowFreeSpace(body, path);
  // A later choice on a drive with room enables the start again, as a typed folder or the licence would.
  if (g_userLicenseChecked != 0) EnableStartControls(body, g_freeSpace != 0);
  g_installDir = path;
}

// Searches under the box's own parent, so the box, the start buttons and customize must share that
// container.
void CMainDlg::OnAcceptLicense(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT parent = ParentOf(params.heTarget);
  if (!window->IsWindow() || params.heTarget == nullptr || parent == nullptr) return;
  HELEMENT startInstall = FindElementById(parent, L"start_install");
  HELEMENT startUse = FindElementById(parent, L"start_use");
  // Returns before the flag is written, so a box in a container without start_install cannot
  // change the licence state.
  if (startInstall == nullptr) return;
  const bool accepted = IsElementChecked(params.heTarget);
  g_userLicenseChecked = accepted ? 1 : 0;
  // Refusing always disables the start. Accepting enables it only with free space; with none the
  // buttons keep the state they had, and a later folder with room enables them.
  if (!accepted || g_freeSpace != 0) {
    SetElementEnabled(startInstall, accepted);
    SetElementEnabled(startUse, accepted);
  }
  RedrawElement(startInstall);
  RedrawElement(startUse);
  HELEMENT customize = FindElementById(parent, L"customize");
  // Customize follows the licence alone, so that a user with a full drive can still go and pick
  // another folder.
  if (customize != nullptr) {
    SetElementEnabled(customize, accepted);
    RedrawElement(customize);
  }
}

// The box already has its new state when the click arrives, so the flag is read from it and not
// toggled.
void CMainDlg::OnDesktopShortcut(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  g_desktopShortcut = CheckedFlag(params);
}

void CMainDlg::OnStartupShortcut(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  g_startupShortcut = CheckedFlag(params);
}

void CMainDlg::OnQuickLaunchShortcut(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  g_quickLaunchShortcut = CheckedFlag(params);
}

void CMainDlg::OnSetDefaultBrowser(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  g_setDefaultBrowser = CheckedFlag(params);
}

void CMainDlg::OnUeipCheck(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) { g_ueip = CheckedFlag(params); }

void CMainDlg::OnEnableDock(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  g_enableDock = CheckedFlag(params);
}

// Each offer line can carry this id, because the address comes from the clicked element and not
// from the id.
void CMainDlg::OnBindLicense(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  OpenTargetUrl(window, params);
}

void CMainDlg::OnUeipLink(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  OpenTargetUrl(window, params);
}

void CMainDlg::OnStartInstall(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (window->IsWindow() && !window->Closing()) window->StartDownload();
}

void CMainDlg::OnStartUse(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (window->IsWindow() && !window->Closing()) window->StartDownload();
}

void CMainDlg::OnComplete(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (!window->IsWindow()) return;
  window->ShowWindow(SW_HIDE);
  // Nothing follows the launch screen: the run ends as the user asked with "Finish".
  window->PostMessage(WM_CLOSE, kCloseNormalEnd, 0);
}

void CMainDlg::OnLaunchNow(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  if (!window->IsWindow()) return;
  window->RunInstalledBrowser();
  window->PostMessage(WM_CLOSE, kCloseNormalEnd, 0);
  // The close was only posted, so the window normally still exists here and disappears at once
  // instead of staying up until the message is handled.
  if (window->IsWindow()) window->ShowWindow(SW_HIDE);
}

// Keeps g_installDir ending in a backslash: typing C:\Apps stores C:\Apps\. An empty edit stays
// empty, counts as relative and so blocks the start.
void CMainDlg::OnInstDirectoryChanged(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS& params) {
  HELEMENT parent = ParentOf(params.heTarget);
  if (!window->IsWindow() || params.heTarget == nullptr || parent == nullptr || g_stage != 1) return;
  std::wstring folder = GetElementText(params.heTarget);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  if (PathIsRelativeW(folder.c_str())) {
    // Not a folder to install into: the start waits for one, the folder and its free-space text stay.
    g_freeSpace = 0;
  } else {
    g_installDir = folder;
    ShowFreeSpace(parent, folder);
  }
  // Without the licence the start buttons are left as they are, since OnAcceptLicense decides on
  // them when the box is ticked.
  if (g_userLicenseChecked != 0) EnableStartControls(parent, g_freeSpace != 0);
}

void CMainDlg::OnBtnExit(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  // One cancel report per run: a second click, or a click while the window hides on another way out, would
  // send another one and overwrite the outcome recorded.
  if (window->Closing()) return;
  window->GetFeedBackInfo();
  window->SendCancelInstallReport();
  g_downloadEndTime = _time32(nullptr);
  window->PostMessage(WM_CLOSE, kCloseAsked, 1);
}

// In the table so that the id is known, but without any effect on the window or the install.
void CMainDlg::OnBtnContinue(CMainDlg*, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {}

void CMainDlg::OnBtnCancel(CMainDlg* window, HELEMENT, BEHAVIOR_EVENT_PARAMS&) {
  window->PostMessage(WM_CLOSE, static_cast<WPARAM>(kCloseQuestionDismissed), 0);
}

void CMainDlg::RunInstalledBrowser() {
  const std::wstring folder = g_installDir + L"Bin\\";
  const std::wstring browser = folder + L"Torvane.exe";
  ShellExecuteW(nullptr, L"open", browser.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}
