#include "state/process_state.h"

std::wstring g_baseDir;
int g_chineseEdition = 0;
int g_silentMode = 0;
std::wstring g_languageCode;
std::wstring g_languageIniPath;
std::wstring g_licensePath;
std::wstring g_partnerName;
std::wstring g_modulePath;
std::wstring g_cmdLineInstallDir;

int g_multiThreadDownload = 1;
int g_softBind = 0;
int g_advView = 0;
int g_showNewFeatures = 0;
int g_enableDock = 0;
int g_showEula = 0;
int g_userLicenseChecked = 1;
int g_desktopShortcut = 1;
int g_setDefaultBrowser = 1;
int g_ueip = 1;
int g_startupShortcut = 1;
int g_quickLaunchShortcut = 1;
int g_runWhenFinished = 1;
int g_autoHide = 1;

std::wstring g_installDir;
int g_previousInstall = 0;
std::uint64_t g_freeSpace = 0;

std::wstring g_workDir;
int g_workDirFellBack = 0;
std::wstring g_packagePath;
std::wstring g_cfgIniPath;
std::string g_packageUrl;
std::string g_packageMd5;
int g_packageSize = 0;
std::wstring g_minWindowsVersion = L"5.1";
int g_downloadSize = 0;

HWND g_downloadWnd = nullptr;
std::vector<BindOffer> g_bindOffers;
// Says nothing about g_bindOffers, which starts empty, until a list has been read.
int g_hasBindOffers = 1;
int g_offerListReady = 0;
std::wstring g_bindInfo;
std::wstring g_bindDir;
int g_bindDirIsTemp = 0;
// Braces, since "= 0" on an atomic does not compile before C++17.
std::atomic<int> g_pingSent{0};

int g_stage = 0;
std::atomic<int> g_reportState{0};
std::atomic<int> g_installResult{0};
std::atomic<int> g_installError{0};
__time32_t g_downloadStartTime = 0;
__time32_t g_downloadEndTime = 0;
std::uint32_t g_totalDownloaded = 0;
std::uint32_t g_downloadedThisRun = 0;
std::atomic<int> g_setupStarted{0};
