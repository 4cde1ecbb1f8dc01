#include "installer/main_dlg_test_page.h"

#include "net/download_wnd.h"
#include "state/process_state.h"

namespace main_dlg_test {

// Children are placed relative to install_div, so an element's place in the window adds that box's
// offset of (20, 30). The radio anchors share the name "reason" because GetFeedBackInfo selects
// them by it and keeps the checked one's id.
const char kContractPage[] = R"(<html><head><title>Test Setup</title><style>
body { margin: 0; width: 660px; height: 470px; font-family: Tahoma; font-size: 12px; }
#install_div { position: absolute; left: 20px; top: 30px; width: 600px; height: 400px; }
#minimize { position: absolute; left: 540px; top: 10px; width: 20px; height: 18px; }
#close { position: absolute; left: 570px; top: 10px; width: 20px; height: 18px; }
#options { position: absolute; left: 10px; top: 40px; width: 580px; }
#options a, #options input, #options span, #options progress { display: block; height: 16px; margin: 2px; }
#options input { width: 300px; }
#exit { position: absolute; left: 10px; top: 300px; width: 580px; }
#exit a, #exit textarea { display: inline-block; height: 16px; margin: 2px; }
</style></head>
<body>
<div id="install_div" page="none">
  <a type="button" id="minimize">_</a><a type="button" id="close">x</a>
  <div id="options">
    <div id="firsttitle" hide="first">Install</div><div id="overtitle" hide="over">Reinstall</div>
    <span id="disk_free">?</span>
    <a type="check" id="accept_license">I accept</a>
    <div class="license" hide="page">Licence</div>
    <input type="text" id="inst_directory" value="">
    <a type="button" id="open_directory">Browse</a>
    <a type="check" id="desktop_shortcut">Desktop</a>
    <a type="check" id="startup_shortcut">Start menu</a>
    <a type="check" id="quick_launch_shortcut">Quick launch</a>
    <a type="check" id="accept">Accept</a>
    <a type="check" id="KzUEIP">UEIP</a>
    <a type="check" id="setdefaultbrowser">Default browser</a>
    <a type="check" id="enable_dock">Dock</a>
    <a type="button" id="ueipLink" url="http://127.0.0.1:9/ueip">About UEIP</a>
    <a type="button" id="customize">Customize</a>
    <a type="button" id="start_install">Install now</a>
    <a type="button" id="start_use">Install and use</a>
    <div id="KzSoftBindList">page content</div>
    <span id="download_rate">-</span>
    <progress id="download_progress" max="100"></progress>
    <a type="button" id="launch_now">Launch</a>
    <a type="button" id="complete">Finish</a>
  </div>
  <div id="exit">
    <a type="radio" name="reason" id="slow">Too slow</a>
    <a type="radio" name="reason" id="other">Other</a>
    <textarea id="suggestion-text"></textarea>
    <a type="button" id="BTN_EXIT">Exit</a>
    <a type="button" id="BTN_CONTINUE">Continue</a>
    <a type="button" id="BTN_CANCEL">Cancel</a>
  </div>
</div>
</body></html>
)";

// With g_showNewFeatures at 0, HandOverAfterSetup posts WM_CLOSE; a test of the launch page has to
// set 1 or 2 itself.
void ResetOptions() {
  g_multiThreadDownload = 1;
  g_softBind = 0;
  g_advView = 0;
  g_showNewFeatures = 0;
  g_enableDock = 0;
  g_showEula = 0;
  g_userLicenseChecked = 1;
  g_desktopShortcut = 1;
  g_setDefaultBrowser = 1;
  g_ueip = 1;
  g_startupShortcut = 1;
  g_quickLaunchShortcut = 1;
  g_runWhenFinished = 1;
  g_autoHide = 1;
}

void ResetProcessState() {
  g_silentMode = 0;
  g_chineseEdition = 0;
  g_languageCode = L"en";
  ResetOptions();
  g_installDir.clear();
  g_workDirFellBack = 0;
  g_previousInstall = 0;
  g_freeSpace = 0;
  g_packageUrl.clear();
  g_packageMd5.clear();
  g_packageSize = 0;
  g_downloadSize = 0;
  g_bindOffers.clear();
  g_hasBindOffers = 1;
  g_offerListReady = 0;
  g_bindInfo.clear();
  g_stage = 0;
  // No statistics report is sent by the window tests.
  g_reportState = 4;
  g_installResult = 0;
  g_installError = 0;
  g_setupStarted = 0;
  g_downloadWnd = nullptr;
  g_heldPackage.Release();
}

MainDlgFixture::MainDlgFixture() { ResetProcessState(); }

MainDlgFixture::~MainDlgFixture() {
  if (alive()) DestroyWindow(hwnd_);
  // A request window of the window's own that the run did not close holds the HTTP client library.
  if (::IsWindow(g_downloadWnd) && g_downloadWnd != requests_.hwnd()) DestroyWindow(g_downloadWnd);
  // The window ends the message loop when it goes; that quit is not meant for the test's own loops.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ResetProcessState();
}

CMainDlg* MainDlgFixture::Open(int stage, const std::string& page) { return Create(stage, page, requests_.hwnd()); }

CMainDlg* MainDlgFixture::OpenWithRequestWindow() { return Create(0, kContractPage, nullptr); }

CMainDlg* MainDlgFixture::Create(int stage, const std::string& page, HWND requestWindow) {
  const std::wstring path = dir_.path() + L"install.htm";
  if (!harbex_test::WriteFileBytes(path, page)) return nullptr;
  ViewCreateParams record;
  record.kind = SourceFolder;
  record.page = path;
  record.subscription = HANDLE_ALL;
  record.layered = true;
  g_stage = stage;
  g_downloadWnd = requestWindow;
  CMainDlg* dlg = new CMainDlg(record);
  RECT rect = {0, 0, 470, 100};
  if (dlg->Create(nullptr, rect, nullptr, WS_POPUP, 0) == nullptr) {
    delete dlg;
    return nullptr;
  }
  dlg_ = dlg;
  hwnd_ = dlg->m_hWnd;
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  return dlg;
}

void MainDlgFixture::Click(HELEMENT element) {
  RECT box = {};
  if (element == nullptr || HTMLayoutGetElementLocation(element, &box, ROOT_RELATIVE | BORDER_BOX) != HLDOM_OK) {
    return;
  }
  // The close button spans 590 to 610 and 40 to 58, which gives the point (600, 49).
  const LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  SendMessageW(hwnd_, WM_MOUSEMOVE, 0, at);
  SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(hwnd_, WM_LBUTTONUP, 0, at);
  // The sent messages have been handled by now; pumping lets posted follow-ups run before the test
  // looks.
  Pump(50);
}

void MainDlgFixture::Key(UINT code) {
  SendMessageW(hwnd_, WM_CHAR, code, 0);
  Pump(50);
}

void MainDlgFixture::Type(const std::wstring& text) {
  HWND edit = FindWindowExW(hwnd_, nullptr, L"EDIT", nullptr);
  if (edit == nullptr) return;
  SetFocus(edit);
  // Selecting everything makes the first character typed replace the old text.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
  Pump(50);
}

// Null once the window is gone.
HELEMENT MainDlgFixture::Root() const {
  HELEMENT root = nullptr;
  if (alive()) HTMLayoutGetRootElement(hwnd_, &root);
  return root;
}

namespace {

std::wstring EnvironmentVariable(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

}  // namespace

ScopedTemporaryFolder::ScopedTemporaryFolder() : old_(EnvironmentVariable(L"TMP")) {
  SetEnvironmentVariableW(L"TMP", dir_.path().c_str());
  workDir_ = dir_.path() + L"kz_offline\\";
}

ScopedTemporaryFolder::~ScopedTemporaryFolder() {
  SetEnvironmentVariableW(L"TMP", old_.empty() ? nullptr : old_.c_str());
}

}  // namespace main_dlg_test
