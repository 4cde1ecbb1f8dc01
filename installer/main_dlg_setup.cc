// The hand-over once the package is there: its check, the installing screen, the offers the user kept, the
// setup thread and the launch screen after it; and the exit question's feedback.
#include <ctime>

#include "installer/close_policy.h"
#include "installer/exit_feedback.h"
#include "installer/main_dlg.h"
#include "installer/offer_handover.h"
#include "installer/page_elements.h"
#include "installer/setup_command.h"
#include "platform/kzui/htmlayout_dom.h"

namespace {

// The longest suggestion that the cancel report carries.
constexpr size_t kMaxSuggestionLength = 100;

}  // namespace

void CMainDlg::HandOverPackage(WPARAM how) {
  g_installResult = 1;
  g_installError = 0;
  g_downloadEndTime = _time32(nullptr);
  if (how == 4) {
    // Only the package path is judged and run. The ranged download's own final name holds something else only
    // when a package of another version there could not be deleted (the work folder moved to the base folder
    // then), and that package failed its check already.
    if (!IsPackageAccepted(g_packagePath)) {
      g_installResult = 2;
      g_installError = 2;
      if (ShowMessage(1, 5) == 4) {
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
  }

  ShowInstallingPage();
  CollectSelectedOffers();
  WriteSelectedBindList();
  if (!g_silentMode && g_softBind != 0) {
    // The offer report goes out when no offer was kept, or when the kept ones have been handed over.
    if (g_bindOffers.empty() || StartBindListDownloader()) PingBindOffers(m_hWnd);
  }
  HANDLE setup = CreateThread(nullptr, 0, &CMainDlg::SetupThreadProc, m_hWnd, 0, nullptr);
  if (setup != nullptr) {
    CloseHandle(setup);
  } else {
    // As a setup that could not be started: the run ends the same way.
    HandOverAfterSetup(m_hWnd);
  }
}

DWORD WINAPI CMainDlg::SetupThreadProc(LPVOID mainWindow) {
  // Only the window's handle travels: the window may be gone by the time a long setup ends.
  RunSetupPackage();
  HandOverAfterSetup(static_cast<HWND>(mainWindow));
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
