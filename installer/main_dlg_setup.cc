// The hand-over once the package is there: its check, the installing screen, the offers the user kept, the
// setup thread and the launch screen after it; and the exit question's feedback.
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "installer/close_policy.h"
#include "installer/exit_feedback.h"
#include "installer/main_dlg.h"
#include "installer/offer_handover.h"
#include "installer/page_elements.h"
#include "installer/setup_command.h"
#include "net/download_wnd.h"
#include "platform/kzui/htmlayout_dom.h"

namespace {

// The longest suggestion that the cancel report carries.
constexpr size_t kMaxSuggestionLength = 100;

// What the setup thread is given: the window to tell when the setup has ended, and the package held since its
// check.
struct SetupRun {
  HWND window;
  HeldPackage package;
};

// A setup that could not be started ends the run as a failure, which the final report tells.
void RecordSetupNotStarted() {
  g_installResult = 2;
  g_installError = 2;
}

}  // namespace

void CMainDlg::HandOverPackage() {
  g_installResult = 1;
  g_installError = 0;
  g_downloadEndTime = _time32(nullptr);
  // A package that an earlier check left held (the single request's, or one left by an earlier run) is this same
  // file; any other is held now. Either way it is checked here, through the hold that lasts until its setup has
  // started: no message leads to an unchecked start, and the file that runs is the file that passed.
  HeldPackage package = std::move(g_heldPackage);
  if (!package.held()) package = HeldPackage(g_packagePath);
  if (!IsPackageAccepted(package)) {
    // Nothing of it is kept while the user is asked, nor afterwards: a retry writes the package anew.
    package.Release();
    g_installResult = 2;
    g_installError = 2;
    const int answer = ShowMessage(1, 5);
    // The box is modal: a close that ran under it has ended the run already.
    if (Closing()) return;
    if (answer == 4) {
      // The package is fetched again, in one request. The ranged download is over: its thread goes, so that the
      // progress and the byte counts from here on are those of the request.
      StopDownloadThread();
      SetProgress(0);
      m_pendingQuery = 3;
      SetTimer(kRetryTimer, CFailureCounter::kRetryAfterBoxMs);
    } else {
      PostMessage(WM_CLOSE, kCloseFailed, 0);
    }
    return;
  }

  ShowInstallingPage();
  CollectSelectedOffers();
  WriteSelectedBindList();
  if (!g_silentMode && g_softBind != 0) {
    // The offer report goes out when no offer was kept, or when the kept ones have been handed over.
    if (g_bindOffers.empty() || StartBindListDownloader()) PingBindOffers(m_hWnd);
  }
  // The run, and with it the hold, belongs to the setup thread once it exists; otherwise it goes here.
  std::unique_ptr<SetupRun> run(new (std::nothrow) SetupRun{m_hWnd, std::move(package)});
  HANDLE setup = run ? CreateThread(nullptr, 0, &CMainDlg::SetupThreadProc, run.get(), 0, nullptr) : nullptr;
  if (setup != nullptr) {
    run.release();
    CloseHandle(setup);
  } else {
    // As a setup that could not be started: the run ends the same way.
    RecordSetupNotStarted();
    HandOverAfterSetup(m_hWnd);
  }
}

DWORD WINAPI CMainDlg::SetupThreadProc(LPVOID parameter) {
  // The window's handle travels, not the window: it may be gone by the time a long setup ends.
  std::unique_ptr<SetupRun> run(static_cast<SetupRun*>(parameter));
  if (!RunSetupPackage(std::move(run->package))) RecordSetupNotStarted();
  HandOverAfterSetup(run->window);
  return 0;
}

void CMainDlg::HandOverAfterSetup(HWND mainWindow) {
  if ((g_showNewFeatures == 1 || g_showNewFeatures == 2) && !g_silentMode) {
    ::PostMessageW(mainWindow, WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE, 0, 0);
  } else {
    ::PostMessageW(mainWindow, WM_CLOSE, kCloseNormalEnd, 0);
  }
}

LRESULT CMainDlg::OnShowLaunchPage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (!Closing()) ShowLaunchPage();
  return 0;
}

void CMainDlg::GetFeedBackInfo() {
  // Keeps the id of the last checked reason in document order.
  class CFeedBackCallBack : public htmlayout::dom::callback {
   public:
    bool on_element(HELEMENT he) override {
      if (IsElementChecked(he)) m_checkedId = GetElementAttribute(he, "id");
      return false;
    }
    std::wstring GetCheckedId() const { return m_checkedId; }

   private:
    std::wstring m_checkedId;
  };

  CFeedBackCallBack reasons;
  if (m_rootElement != nullptr) HTMLayoutSelectElementsW(m_rootElement, L"a[name='reason']", &reasons);
  m_feedbackReason = reasons.GetCheckedId();

  m_feedbackSuggestion.clear();
  HELEMENT suggestion = FindElementById(m_rootElement, L"suggestion-text");
  if (suggestion == nullptr) return;
  VALUE value;
  ValueInit(&value);
  LPCWSTR chars = nullptr;
  UINT count = 0;
  if (HTMLayoutControlGetValue(suggestion, &value) == HLDOM_OK && ValueToString(&value) == HV_OK &&
      ValueStringData(&value, &chars, &count) == HV_OK && chars != nullptr) {
    m_feedbackSuggestion.assign(chars, count);
  }
  ValueClear(&value);
  if (m_feedbackSuggestion.size() > kMaxSuggestionLength) m_feedbackSuggestion.resize(kMaxSuggestionLength);
}

void CMainDlg::SendCancelInstallReport() { ::SendCancelInstallReport(m_feedbackSuggestion, m_feedbackReason); }
