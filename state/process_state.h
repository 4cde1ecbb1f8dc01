// The installer's process-wide state: start-up values, options, package facts, query results, progress and
// outcome. Start-up fills the first group once before any window exists; the UI thread writes nearly all the
// rest. The few values that other threads write are atomics (the report callback and the setup thread write
// them while the UI thread reads them).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One partner offer of the offer list.
struct BindOffer {
  std::wstring Id;
  std::wstring Name;
  std::wstring Description;
  std::wstring DownloadUrl;
  std::wstring Agreement;
};

// Start-up values.
extern std::wstring g_baseDir;            // base folder, trailing backslash
extern int g_chineseEdition;              // 1 in the Chinese edition
extern int g_silentMode;                  // 1 in silent mode
extern std::wstring g_languageCode;       // language code sent in queries and reports
extern std::wstring g_languageIniPath;    // path of the language file
extern std::wstring g_licensePath;        // path of the licence text
extern std::wstring g_partnerName;        // the pn value
extern std::wstring g_modulePath;         // path of the installer program
extern std::wstring g_cmdLineInstallDir;  // KzPath value with trailing backslash; later the install folder

// Options; 0 is off, anything else on.
extern int g_multiThreadDownload;
extern int g_softBind;
extern int g_advView;
extern int g_showNewFeatures;
extern int g_enableDock;
extern int g_showEula;
extern int g_userLicenseChecked;
extern int g_desktopShortcut;
extern int g_setDefaultBrowser;
extern int g_ueip;
extern int g_startupShortcut;
extern int g_quickLaunchShortcut;
extern int g_runWhenFinished;
extern int g_autoHide;

// Install folder.
extern std::wstring g_installDir;  // chosen install folder, trailing backslash
extern int g_previousInstall;      // a previous installation's folder was found
extern std::uint64_t g_freeSpace;  // free bytes on the install folder's drive

// Work files and package facts.
extern std::wstring g_workDir;            // work folder, trailing backslash
extern int g_workDirFellBack;             // kz_offline could not be made the run's own: the base folder instead
extern std::wstring g_packagePath;        // <work folder>kz_setup.exe
extern std::wstring g_cfgIniPath;         // <work folder>kz_cfg.ini
extern std::string g_packageUrl;          // package URL of the version answer
extern std::string g_packageMd5;          // expected MD5 text of the package
extern int g_packageSize;                 // package size in bytes
extern std::wstring g_minWindowsVersion;  // minimum Windows version, major.minor ("5.1" until an answer)
extern int g_downloadSize;                // length of the running download; 0 before the probe or request

// Request window and offers.
extern HWND g_downloadWnd;                // the hidden request window
extern std::vector<BindOffer> g_bindOffers;
extern int g_hasBindOffers;               // the offer list holds at least one offer (1 until a list is read)
extern int g_offerListReady;              // the offer query has been answered, whatever the outcome
extern std::wstring g_bindInfo;           // offer selection text
extern std::wstring g_bindDir;            // bind folder, trailing backslash
extern int g_bindDirIsTemp;               // the bind folder is kz_bind_tmp under the temporary folder
extern std::atomic<int> g_pingSent;       // the offer report is running

// Progress and outcome.
extern int g_stage;                       // 0 loading, 1 options, 2 download, 3 installing, 4 launch
extern std::atomic<int> g_reportState;    // 0 none, 1 first running, 2 first done, 3 final running, 4 final done
extern std::atomic<int> g_installResult;  // 0 nothing yet, 1 the package has arrived, 2 failed or given up
extern std::atomic<int> g_installError;   // 0 none, 1 the user ended the installation, 2 an error ended it
extern __time32_t g_downloadStartTime;    // start of the queries or of the download
extern __time32_t g_downloadEndTime;      // end of the queries, the download or the installation attempt
extern std::uint32_t g_totalDownloaded;   // package bytes on disk, resumed ones included
extern std::uint32_t g_downloadedThisRun; // package bytes received in this run
extern std::atomic<int> g_setupStarted;   // the setup package's process was created
