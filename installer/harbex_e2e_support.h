// Runs of the real Harbex.exe for the end-to-end tests, as a user's machine would see them: a scratch base folder
// copied from the demo layout (<build>\demo), a temporary folder and an install folder of each run's own, and what
// a run leaves behind: the status file, selbind.ini, the setup's start record, the installed browser and the
// requests in the local services' log.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo/launcher/child_process.h"
#include "tests/test_support.h"

namespace harbex_e2e {

// One answered request of the services' log.
struct LogEntry {
  double time = 0;
  int connection = 0;
  std::string service;  // "offer", "version", "stats", "download" or "control"
  std::string method;
  std::string path;
  std::string query;
  int status = 0;
  long long bytesSent = 0;
  std::string signature;  // "valid", "invalid" or "none" for the reports, else empty
  std::map<std::string, std::string> headers;

  // The value of the request header (letter case aside); empty when it was not sent.
  std::string Header(const std::string& name) const;
};

// Every request of the services' log except the control requests, in the order they were answered. With
// waitForAnswers, first waits (at most 5 s) until no request is being answered, so that the log is complete;
// without, reads what is logged now (for watching a run whose answers are slowed down).
std::vector<LogEntry> ReadLog(bool waitForAnswers = true);

// The path of the setup package on the download server.
extern const char kPackagePath[];

// One run's requests, sorted by what they are.
struct Requests {
  std::vector<LogEntry> versionQueries;
  std::vector<LogEntry> probes;          // GET of the package with "Range: bytes=0-"
  std::vector<LogEntry> ranges;          // GET of the package with a closed range
  std::vector<LogEntry> wholeDownloads;  // GET of the package without a range
  std::vector<LogEntry> reports;         // the statistics reports
  std::vector<LogEntry> others;          // offer list, offer report, offers, anything else
};

// The requests of the log from index from on. Queries and reports of another partner value come from programs
// of other tests that reach the services' ports without taking their lock, and are left out.
Requests SortRequests(const std::vector<LogEntry>& log, size_t from, const std::string& partner);

// One member of a statistics report in the order of the text: its key ("data.errorinfo" inside the nested data
// object) and its value.
struct ReportMember {
  std::string key;
  std::string value;
};

// The JSON text of a statistics report from its request's query: the data parameter up to "&vrf=",
// percent-decoded; empty when the query has no data parameter.
std::string ReportText(const std::string& query);
// The members of a statistics report's JSON text, in order; empty when it is not one JSON object.
std::vector<ReportMember> ReportMembers(const std::string& json);
// The text as the installer writes a report of these members: {"key": "value",...,"data": {...}}, so that a
// comparison with the text sent checks the layout too.
std::string FormatReport(const std::vector<ReportMember>& members);

// One scratch base folder and the installer's runs from it. Each run gets a fresh temporary folder, so that no
// run sees another's work folder or bind folder unless the test asks for it (KeepTemporaryFolder).
class InstallerRuns {
 public:
  InstallerRuns();

  // True when the demo layout was copied into the base folder.
  bool ready() const { return ready_; }

  // Writes key = value into section Config of install_data\inscfg.ini.
  void SetConfig(const wchar_t* key, const wchar_t* value);

  // Makes a fresh temporary folder the current one.
  void NewTemporaryFolder();
  // Starts install_data\Harbex.exe with the arguments in install_data\ (so the base folder is its parent) and a
  // fresh temporary folder, or the current one with keepTemporaryFolder (to give it files of an earlier run).
  // False when it could not be started.
  bool Start(const std::wstring& arguments, bool keepTemporaryFolder = false);
  // Waits at most ms for the run's end; its exit code, or -1 when it did not end in time (it is then ended).
  int Wait(DWORD ms);
  // Ends the run at once.
  void Kill();
  // The running process; null before the first Start.
  ChildProcess* process() { return process_.get(); }

  // The folders (ending with a backslash) and files of the runs.
  const std::wstring& baseDir() const { return base_; }
  std::wstring installDataDir() const { return base_ + L"install_data\\"; }
  const std::wstring& installDir() const { return install_; }
  // The switch that names the install folder: /KzPath= and the folder without its backslash, in quotes.
  std::wstring KzPathSwitch() const;
  // The temporary folder of the latest run.
  const std::wstring& tempDir() const { return temp_; }
  std::wstring workDir() const { return temp_ + L"kz_offline\\"; }
  std::wstring bindListPath() const { return temp_ + L"kz_bind_tmp\\selbind.ini"; }
  std::wstring statusFilePath() const { return base_ + L"StartZidazada.ini"; }
  std::wstring setupMarkPath() const { return workDir() + L"kz_setup.exe.mark"; }
  // The start record that the setup package leaves (as <package>.mark) when the latest run starts it from the
  // work folder work (ending with a backslash) with the option text options: its command line and working
  // directory.
  std::string ExpectedSetupMark(const std::wstring& work, const std::string& options) const;

  // A key of section config of the status file; "<none>" when it is missing.
  std::wstring StatusMark(const wchar_t* key) const;

  // The language code that a run outside the Chinese edition sends: the user's UI language ("en-us") when the
  // base folder has its language file, else its first two letters when that file exists, else "en".
  std::string ExpectedLanguageCode() const;

 private:
  harbex_test::ScopedTempDir scratch_;
  std::wstring base_;
  std::wstring install_;
  std::wstring temp_;
  int runs_ = 0;
  bool ready_ = false;
  std::unique_ptr<ChildProcess> process_;
};

// The UTF-8 form of the text.
std::string Utf8(const std::wstring& text);

// The time in seconds since 1970, the clock of the services' log.
double UnixSeconds(const FILETIME& time);

}  // namespace harbex_e2e
