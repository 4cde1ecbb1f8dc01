#include "installer/harbex_e2e_support.h"

#include <cstdlib>
#include <sstream>

#include "foundation/json_reader.h"
#include "foundation/text_helpers.h"
#include "tests/services_client.h"

namespace harbex_e2e {
namespace {

// Fills a LogEntry from the events of one log line: the members at the top and those of "headers".
class LogLineReader : public ult::json::json_callback {
 public:
  explicit LogLineReader(LogEntry* entry) : entry_(entry) {}

  // The line's outer object is depth 1, so "headers" counts only when it opens at depth 2. In
  // {"path": "/x", "headers": {"Range": "bytes=0-"}}, path arrives at depth 1 and Range at depth 2
  // with the flag set.
  void on_named_object_begin(const std::wstring& key) override {
    ++depth_;
    inHeaders_ = depth_ == 2 && key == L"headers";
  }
  void on_object_begin() override { ++depth_; }
  void on_object_end() override {
    --depth_;
    inHeaders_ = false;
  }
  // Names that match nothing are ignored, as are members of nested objects other than the headers.
  // Whatever the line lacks keeps the default value of LogEntry.
  void on_member(const std::wstring& key, const ult::json::json_value& value) override {
    const std::string name = WideToUtf8(key);
    const std::string text = WideToUtf8(value.text);
    if (inHeaders_) {
      entry_->headers[name] = text;
    } else if (depth_ == 1) {
      if (name == "time") entry_->time = value.number;
      if (name == "connection") entry_->connection = static_cast<int>(value.number);
      if (name == "service") entry_->service = text;
      if (name == "method") entry_->method = text;
      if (name == "path") entry_->path = text;
      if (name == "query") entry_->query = text;
      if (name == "status") entry_->status = static_cast<int>(value.number);
      if (name == "bytes_sent") entry_->bytesSent = static_cast<long long>(value.number);
      if (name == "signature") entry_->signature = text;
    }
  }

 private:
  LogEntry* entry_;
  int depth_ = 0;
  bool inHeaders_ = false;
};

// Collects the members of a report in order; an error or an array makes the text no report.
class ReportReader : public ult::json::json_callback {
 public:
  void on_error() override { valid_ = false; }
  void on_object_begin() override { ++objects_; }
  void on_named_object_begin(const std::wstring& key) override {
    prefix_ = WideToUtf8(key) + ".";
    ++objects_;
  }
  // Members that follow the nested object get plain keys again.
  void on_object_end() override { prefix_.clear(); }
  void on_member(const std::wstring& key, const ult::json::json_value& value) override {
    members_.push_back({prefix_ + WideToUtf8(key), WideToUtf8(value.text)});
  }
  void on_array_begin() override { valid_ = false; }
  void on_named_array_begin(const std::wstring&) override { valid_ = false; }

  std::vector<ReportMember> members() const {
    // Exactly two objects are required, the outer one and one nested in it. A report without its
    // data object therefore gives an empty list, just as a parse error does.
    return valid_ && objects_ == 2 ? members_ : std::vector<ReportMember>();
  }

 private:
  std::vector<ReportMember> members_;
  std::string prefix_;
  int objects_ = 0;
  bool valid_ = true;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns %7B into 7 * 16 + 11 = 123, the opening brace. A percent sign without two hex digits after
// it, as in "%2" at the end or "%zz", is copied unchanged, and so is a plus sign.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The services' log as it stands (HARBEX_SERVICES_LOG, a Unix path, seen through drive Z:).
std::string LogAsLogged() {
  wchar_t unixPath[1024] = {};
  const DWORD length = GetEnvironmentVariableW(L"HARBEX_SERVICES_LOG", unixPath, ARRAYSIZE(unixPath));
  // A result of 0 means unset or empty. When the buffer is too small the call returns the size it
  // needs, so a length of 1024 or more means that the path was not stored.
  if (length == 0 || length >= ARRAYSIZE(unixPath)) return std::string();
  // A path such as /tmp/services.log becomes Z:\tmp\services.log; one without a leading slash gets
  // no drive.
  std::wstring path = unixPath[0] == L'/' ? L"Z:" : L"";
  for (const wchar_t* c = unixPath; *c != L'\0'; ++c) path += *c == L'/' ? L'\\' : *c;
  return harbex_test::ReadFileBytes(path);
}

// Copies the folder from into to (both ending with a backslash), with everything below it.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
  // An existing target folder is accepted, so copying into it merges the two.
  if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((from + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool copied = true;
  do {
    const std::wstring name = found.cFileName;
    // Following these two entries would make the recursion go into the same folder again or up
    // into its parent.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The call stands before "&& copied" so that it runs even after an earlier failure: the rest
      // is still copied, and the false result sticks.
      copied = CopyTree(from + name + L"\\", to + name + L"\\") && copied;
    } else {
      copied = CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE) && copied;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return copied;
}

}  // namespace

// The map is ordered with letter case significant, so a lookup that ignores case has to walk it;
// the first match wins.
std::string LogEntry::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (_stricmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

std::vector<LogEntry> ReadLog(bool waitForAnswers) {
  std::vector<LogEntry> entries;
  std::istringstream log(waitForAnswers ? harbex_test::ReadServicesLog() : LogAsLogged());
  std::string line;
  while (std::getline(log, line)) {
    const std::wstring text = Utf8ToWide(line);
    if (text.empty()) continue;
    // Entry and reader are new for each line, so the depth left by a line that breaks off cannot
    // spoil the next one.
    LogEntry entry;
    LogLineReader reader(&entry);
    ult::json::parse(text.data(), static_cast<int>(text.size()), &reader);
    // A line still being written (read without waiting) has no service yet.
    if (!entry.service.empty() && entry.service != "control") entries.push_back(entry);
  }
  return entries;
}

const char kPackagePath[] = "/kz_setup.exe";

Requests SortRequests(const std::vector<LogEntry>& log, size_t from, const std::string& partner) {
  Requests requests;
  for (size_t i = from; i < log.size(); ++i) {
    const LogEntry& entry = log[i];
    const std::string range = entry.Header("Range");
    if (entry.service == "version" && entry.path == "/online_install/") {
      if (entry.query.find("&pn=" + partner + "&") != std::string::npos) requests.versionQueries.push_back(entry);
    } else if (entry.service == "stats" && entry.path == "/kz4/web") {
      if (ReportText(entry.query).find("\"pn\": \"" + partner + "\"") != std::string::npos) {
        requests.reports.push_back(entry);
      }
    } else if (entry.service == "download" && entry.path == kPackagePath) {
      if (range == "bytes=0-") {
        requests.probes.push_back(entry);
      } else if (!range.empty()) {
        requests.ranges.push_back(entry);
      } else {
        requests.wholeDownloads.push_back(entry);
      }
    } else {
      requests.others.push_back(entry);
    }
  }
  return requests;
}

std::string ReportText(const std::string& query) {
  if (query.compare(0, 5, "data=") != 0) return std::string();
  // The position found counts from the start of the query, hence the minus 5. In data=%7B%7D&vrf=x
  // it is 11, which leaves 6 characters and decodes to {}. Without "&vrf=" the length stays huge
  // and the rest of the query is taken.
  return PercentDecode(query.substr(5, query.find("&vrf=") - 5));
}

std::vector<ReportMember> ReportMembers(const std::string& json) {
  const std::wstring text = Utf8ToWide(json);
  ReportReader reader;
  ult::json::parse(text.data(), static_cast<int>(text.size()), &reader);
  return reader.members();
}

// Members p = x and data.a = 1 give {"p": "x","data": {"a": "1"}}. The data members must come last
// and follow at least one other member, because the nested object is closed only at the very end.
// Values are written without JSON escaping.
std::string FormatReport(const std::vector<ReportMember>& members) {
  std::string text = "{";
  bool inData = false;
  for (size_t i = 0; i < members.size(); ++i) {
    const ReportMember& member = members[i];
    const bool dataMember = member.key.compare(0, 5, "data.") == 0;
    // The first data member gets its comma together with the opening of the nested object, so none
    // is added here.
    if (i > 0 && !(dataMember && !inData)) text += ",";
    if (dataMember && !inData) text += ",\"data\": {";
    inData = inData || dataMember;
    text += "\"" + member.key.substr(dataMember ? 5 : 0) + "\": \"" + member.value + "\"";
  }
  return text + (inData ? "}}" : "}");
}

InstallerRuns::InstallerRuns() {
  base_ = scratch_.path() + L"Setup\\";
  install_ = scratch_.path() + L"Install Folder\\";
  const std::wstring demo = harbex_test::BuildDir() + L"demo\\";
  // The order matters: the base folder must exist before its subfolders, since CreateDirectoryW
  // makes one level only. The install folder is deliberately left uncreated, so its absence after
  // a run shows that nothing was installed.
  ready_ = !harbex_test::BuildDir().empty() && CreateDirectoryW(base_.c_str(), nullptr) &&
           CopyTree(demo + L"install_data\\", base_ + L"install_data\\") &&
           CopyTree(demo + L"Language\\", base_ + L"Language\\");
}

std::wstring InstallerRuns::KzPathSwitch() const {
  // The trailing backslash is dropped because, under the usual Windows argument rules, a backslash
  // before the closing quote would escape that quote.
  return L"/KzPath=\"" + install_.substr(0, install_.size() - 1) + L"\"";
}

// The setting stays in the shared file for all later runs of this object.
void InstallerRuns::SetConfig(const wchar_t* key, const wchar_t* value) {
  WritePrivateProfileStringW(L"Config", key, value, (installDataDir() + L"inscfg.ini").c_str());
}

void InstallerRuns::NewTemporaryFolder() {
  // The counter gives Temp1, Temp2 and so on, so a name is not used twice and earlier folders
  // remain.
  temp_ = scratch_.path() + L"Temp" + std::to_wstring(++runs_) + L"\\";
  CreateDirectoryW(temp_.c_str(), nullptr);
}

bool InstallerRuns::Start(const std::wstring& arguments, bool keepTemporaryFolder) {
  // The first run has no current folder to keep, so it gets a new one even when asked to keep it.
  if (!keepTemporaryFolder || temp_.empty()) NewTemporaryFolder();
  // The previous process object is replaced before the start is tried, so after a failed start
  // process() is no longer null.
  process_.reset(new ChildProcess);
  const std::wstring environment = EnvironmentWithTempFolder(temp_.substr(0, temp_.size() - 1));
  return process_->Start(L"\"" + installDataDir() + L"Harbex.exe\" " + arguments,
                         installDataDir().substr(0, installDataDir().size() - 1), &environment);
}

int InstallerRuns::Wait(DWORD ms) {
  // Also -1 when nothing was started, so that case looks the same as a timeout.
  if (!process_) return -1;
  if (!process_->Wait(ms)) {
    process_->Kill();
    return -1;
  }
  return process_->ExitCode();
}

void InstallerRuns::Kill() {
  if (process_) process_->Kill();
}

std::string InstallerRuns::ExpectedSetupMark(const std::wstring& work, const std::string& options) const {
  return "\"" + Utf8(work) + "kz_setup.exe\" /S /KzPath=\"" + Utf8(install_.substr(0, install_.size() - 1)) +
         "\" /Config=\"" + options + "\"\r\n" + Utf8(work.substr(0, work.size() - 1)) + "\r\n";
}

std::wstring InstallerRuns::StatusMark(const wchar_t* key) const {
  wchar_t value[260] = {};
  // The default text tells a missing key from one that is present but empty.
  GetPrivateProfileStringW(L"config", key, L"<none>", value, ARRAYSIZE(value), statusFilePath().c_str());
  return value;
}

// For a US English user the code is built as "en-US" and lowered to "en-us". Without en-us.ini it
// becomes "en" if en.ini exists; the last resort, also "en", is used without checking for its
// file.
std::string InstallerRuns::ExpectedLanguageCode() const {
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  wchar_t language[16] = {};
  wchar_t country[16] = {};
  GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, language, ARRAYSIZE(language));
  GetLocaleInfoW(locale, LOCALE_SISO3166CTRYNAME, country, ARRAYSIZE(country));
  std::wstring code = language[0] != L'\0' ? language : L"en";
  if (country[0] != L'\0') code += std::wstring(L"-") + country;
  CharLowerBuffW(&code[0], static_cast<DWORD>(code.size()));
  const auto present = [this](const std::wstring& candidate) {
    return GetFileAttributesW((base_ + L"Language\\" + candidate + L".ini").c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  if (!present(code)) code = present(code.substr(0, 2)) ? code.substr(0, 2) : L"en";
  return WideToUtf8(code);
}

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

double UnixSeconds(const FILETIME& time) {
  const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<double>(ticks) - 116444736000000000.0) / 1e7;
}

}  // namespace harbex_e2e
