/*
 * Prepares the installer's process-wide state and then runs its main window. InitBaseDirectory has
 * to come first, because the configuration, status and language paths are all built from
 * g_baseDir; it also selects the language, whose file InitUiStrings then loads. LoadInstallConfig
 * belongs before ReadCommandLine, since its silent-mode rule counts on the configuration alone
 * having set g_silentMode. Run creates the window from the page package and stays in the message
 * loop until the window ends it.
 */
#include "installer/startup.h"

#include <shlwapi.h>

#include <cwchar>
#include <new>

#include "installer/cmd_line_parser.h"
#include "installer/main_dlg.h"
#include "state/process_state.h"
#include "installer/ui_strings.h"
#include "platform/atl/atlapp.h"

namespace {

// A full path is needed: the profile functions look for a bare file name in the Windows folder.
std::wstring ConfigFilePath() { return g_baseDir + L"install_data\\inscfg.ini"; }

// A text key of section Config; at most 99 characters are read.
std::wstring ReadConfigText(const wchar_t* key) {
  wchar_t value[100] = {};
  GetPrivateProfileStringW(L"Config", key, L"", value, 100, ConfigFilePath().c_str());
  return value;
}

// A number key of section Config (decimal with an optional sign; 0 for text that is not a number).
int ReadConfigNumber(const wchar_t* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntW(L"Config", key, defaultValue, ConfigFilePath().c_str()));
}

// Ignores case, so zh-CN in the configuration counts as well; an empty code does not match.
bool IsChineseCode(const std::wstring& code) { return lstrcmpiW(code.c_str(), L"zh-cn") == 0; }

bool PathExists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

}  // namespace

std::wstring StatusFilePath() { return g_baseDir + L"StartZidazada.ini"; }

// Writes one key to section config of the status file; the result of the write is not checked.
void WriteStatusMark(const wchar_t* key, const wchar_t* value) {
  WritePrivateProfileStringW(L"config", key, value, StatusFilePath().c_str());
}

void InitBaseDirectory() {
  wchar_t current[260] = {};
  DWORD length = GetCurrentDirectoryW(260, current);
  // A directory of 260 characters or more does not fit; the answer is then the size needed.
  std::wstring base = (length > 0 && length < 260) ? std::wstring(current, length) : std::wstring();
  size_t lastBackslash = base.rfind(L'\\');
  if (lastBackslash != std::wstring::npos) base.resize(lastBackslash + 1);
  if (base.empty() || base.back() != L'\\') base += L'\\';
  g_baseDir = base;
  // Both this mark and the language selection use g_baseDir, so they follow its assignment.
  WriteStatusMark(L"KzInstall", L"1");
  SelectLanguage();
}

// Only product_type zh-cn decides the language from the configuration; otherwise the user's
// Windows display language does. The language file is then searched from the exact code to the
// general one: pt-br tries pt-br.ini, then pt.ini, and settles on en.ini, which is not checked for
// existence.
void SelectLanguage() {
  const std::wstring productType = ReadConfigText(L"product_type");
  g_languageCode = productType.empty() ? L"en" : productType;
  if (IsChineseCode(productType)) {
    g_chineseEdition = 1;
  } else {
    g_languageCode = GetSystemLanguageCode();
  }
  const std::wstring languageDir = g_baseDir + L"Language\\";
  g_languageIniPath = languageDir + g_languageCode + L".ini";
  if (!PathExists(g_languageIniPath)) {
    g_languageCode = g_languageCode.substr(0, 2);
    g_languageIniPath = languageDir + g_languageCode + L".ini";
    if (!PathExists(g_languageIniPath)) {
      g_languageIniPath = languageDir + L"en.ini";
      g_languageCode = L"en";
    }
  }
  g_licensePath = languageDir + L"license_" + g_languageCode + L".txt";
  // The licence falls back on its own, so the texts may be in another language while the licence
  // is the English one.
  if (!PathExists(g_licensePath)) g_licensePath = languageDir + L"license_en.txt";
}

// Joins the two lower-case parts, for example en and US to en-us, the form used in the language
// file names.
std::wstring GetSystemLanguageCode() {
  const std::wstring language = GetUiLocaleInfo(LOCALE_SISO639LANGNAME, L"en");
  const std::wstring country = GetUiLocaleInfo(LOCALE_SISO3166CTRYNAME, L"");
  return country.empty() ? language : language + L"-" + country;
}

std::wstring GetUiLocaleInfo(int item, const std::wstring& fallback) {
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // With size 0 the call only returns the length needed, including the terminating null.
  const int size = GetLocaleInfoW(locale, static_cast<LCTYPE>(item), nullptr, 0);
  if (size <= 0) return fallback;
  std::wstring text(static_cast<size_t>(size) + 1, L'\0');
  if (GetLocaleInfoW(locale, static_cast<LCTYPE>(item), &text[0], size) == 0) return fallback;
  // Drops the terminator and the spare character, which would otherwise stay inside the string and
  // spoil joined paths.
  text.resize(lstrlenW(text.c_str()));
  if (text.empty()) return fallback;
  CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// Returns whether the configuration names a partner; without one g_partnerName keeps its value. A
// missing key gives the default in its call, so multi-threaded download and the accepted licence
// are on unless switched off.
bool LoadInstallConfig() {
  const std::wstring partner = ReadConfigText(L"pn");
  const bool partnerSet = !partner.empty();
  if (partnerSet) g_partnerName = partner;

  // Can only switch silent mode on; a 0 in the file does not clear it.
  if (ReadConfigNumber(L"silent", 0) != 0) g_silentMode = 1;
  g_multiThreadDownload = ReadConfigNumber(L"mt", 1) != 0 ? 1 : 0;
  g_softBind = ReadConfigNumber(L"SoftBind", 0);
  g_advView = ReadConfigNumber(L"AdvView", 0);
  g_showNewFeatures = ReadConfigNumber(L"ShowNewFeatures", 0);
  // Values above 2, compared unsigned, so negative ones too, are unknown launch-page modes.
  if (static_cast<unsigned>(g_showNewFeatures) > 2) g_showNewFeatures = 0;
  g_enableDock = ReadConfigNumber(L"KzDock", 0);
  g_showEula = ReadConfigNumber(L"ShowEULA", 0);
  ReadConfigNumber(L"ShowSetDefBrowser", 0);  // read for compatibility; nothing consults it
  g_userLicenseChecked = ReadConfigNumber(L"userlicense_checked", 1);
  g_desktopShortcut = ReadConfigNumber(L"desktopshortcut_checked", 0);
  g_setDefaultBrowser = ReadConfigNumber(L"setdefaultbrowser_checked", 0);
  g_ueip = ReadConfigNumber(L"UEIP_checked", 0);
  g_runWhenFinished = ReadConfigNumber(L"finished_runtorvane", 0);

  // Only the configuration key can have set silent mode at this point.
  if (g_silentMode == 1) {
    g_showNewFeatures = 0;
    g_runWhenFinished = 0;
  } else if (g_showNewFeatures == 1 || g_showNewFeatures == 2) {
    // Launch-page modes 1 and 2 overrule the key read above: finished_runtorvane=1 with
    // ShowNewFeatures=2 ends as 0.
    g_runWhenFinished = 0;
  }
  g_autoHide = ReadConfigNumber(L"autohide", 0);
  return partnerSet;
}

void InitUiStrings() {
  // The edition flag is tested too because SelectLanguage may have shortened the code to zh or
  // replaced it by en when zh-cn.ini was not found.
  if (g_chineseEdition == 1 || IsChineseCode(g_languageCode)) InitChineseUiStrings();
  LoadUiStrings(g_languageIniPath.c_str());
}

void ReadCommandLine(const wchar_t* arguments) {
  if (arguments == nullptr) return;
  if (wcsstr(arguments, L"/S") != nullptr) g_silentMode = 1;
  ParseCommandLine(arguments);
}

void ParseCommandLine(const wchar_t* arguments) {
  if (arguments == nullptr) return;
  CCmdLineParser parser(arguments, false);
  if (parser.HasKey(L"S")) g_silentMode = 1;
  std::wstring installDir;
  if (parser.GetVal(L"KzPath", installDir) && !installDir.empty()) {
    // Gives the folder the same form as g_baseDir: D:\Apps becomes D:\Apps\. A missing or empty
    // KzPath leaves g_cmdLineInstallDir untouched.
    if (installDir.back() != L'\\') installDir += L'\\';
    g_cmdLineInstallDir = installDir;
  }
}

void StoreModulePath() {
  wchar_t path[260] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, 260);
  // A full buffer means the path was cut.
  if (length > 0 && length < 260) g_modulePath.assign(path, length);
}

// Returns the message loop's exit code, or 0 when the page package, the object or the window could
// not be set up.
int Run(const wchar_t* arguments, int showCommand) {
  WTL::CMessageLoop loop;
  // Registered before the window is created, so that window code can reach this thread's loop
  // through _Module.
  _Module.AddMessageLoop(&loop);
  int result = 0;
  ViewCreateParams record;
  const std::wstring package = g_baseDir + L"install_data\\insui.zip";
  if (InitViewCreateParams(SourceZipFile, 0, L"insui/install.htm", &record, package.c_str(), nullptr)) {
    record.subscription = HANDLE_ALL;
    record.resizable = false;
    record.layered = true;
    record.keepSystemFrame = false;
    CMainDlg* mainWnd = new (std::nothrow) CMainDlg(record);
    if (mainWnd != nullptr) {
      g_stage = 0;
      RECT rect = {0, 0, 470, 100};
      if (mainWnd->Create(nullptr, rect, nullptr, WS_POPUP, 0) == nullptr) {
        delete mainWnd;
      } else {
        // From here the window owns the object.
        mainWnd->ShowWindow(g_silentMode == 1 ? SW_HIDE : showCommand);
        // A silent run still creates the window and runs the loop; it only stays hidden and does
        // not take the foreground.
        if (g_silentMode != 1) mainWnd->SetForegroundWindow();
        result = loop.Run();
      }
    }
  }
  _Module.RemoveMessageLoop();
  return result;
}
