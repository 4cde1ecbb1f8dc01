#include "net/usage_report.h"

#include <cstdio>

#include "build_settings.h"
#include "foundation/json_text.h"
#include "foundation/md4.h"
#include "foundation/text_helpers.h"
#include "net/machine_identity.h"
#include "net/percent_encode.h"
#include "platform/rozizuzu/request_line_escape.h"
#include "state/process_state.h"
#include "state/window_messages.h"

std::atomic<AsynClientHandle> g_reportClient{nullptr};
std::atomic<AsynClientHandle> g_pingClient{nullptr};
const char g_reportSigningText[] = HARBEX_REPORT_SIGNING_TEXT;

namespace {

// WM_CLOSE reasons of the main window's close path.
constexpr WPARAM kFirstReportDone = 5;
constexpr WPARAM kFinalReportDone = 1;

// `"key": "value"` with the value JSON-escaped; members are joined by a bare comma.
void AppendMember(std::string& json, const char* key, const std::string& value) {
  // No comma right after an opening brace, so the outer object and "data" can share this helper.
  // The text must not be empty, as back() needs a character. The key is written unescaped.
  if (json.back() != '{') json += ',';
  json += '"';
  json += key;
  json += "\": \"";
  json += JsonEscape(value);
  json += '"';
}

std::string FormatNumber(const char* format, double value) {
  // "%.0f" rounds: 5000 bytes in 30 s is 166.67 and gives "167". The format must take exactly one
  // double.
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

std::string FormatInteger(int value) { return std::to_string(value); }

std::string WindowsVersionText() {
  // The size must be set before the call. If the call fails, the zeroed fields give "0.0".
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&version);
#pragma GCC diagnostic pop
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
}

std::string OwnVersionText() {
  std::wstring version;
  if (!g_modulePath.empty()) GetFileVersionText(g_modulePath.c_str(), version);
  return WideToUtf8(version);
}

// Starts the signed GET of url in slot, with mainWindow kept for the callback; as SendReport.
int StartSignedRequest(std::atomic<AsynClientHandle>& slot, HWND mainWindow, const std::string& url) {
  const std::string signedUrl = SignReportUrl(url);
  const AsynClientHandle client = CreateAsynHttpClient(0);
  if (client == nullptr) return 0;
  // The callback receives only the client handle, so the window travels with it.
  SetPara(client, reinterpret_cast<INT_PTR>(mainWindow));
  // In the slot before the request starts: the callback may run before KzHttpRequestByCallBack returns.
  slot = client;
  const int started =
      KzHttpRequestByCallBack(client, signedUrl.c_str(), OnReportRequestDone, 0, 0, 0, 0, 0, ASYN_REQUEST_PROGRESS);
  if (started == 0) {
    // Without this a request that never started would block its slot for later sends.
    slot = nullptr;
    CloseAsynClientHandle(client);
  }
  return started;
}

}  // namespace

std::string BuildReportJson() {
  // A negative time means unknown: start -1 and end 50 give 0 seconds, not 51.
  const bool timesKnown = g_downloadStartTime >= 0 && g_downloadEndTime >= 0;
  const double seconds =
      timesKnown ? static_cast<double>(g_downloadEndTime) - static_cast<double>(g_downloadStartTime) : 0.0;
  // 1000000 bytes in 8 s give 125000; zero seconds give 0 instead of a division by zero.
  const double speed = seconds != 0 ? static_cast<double>(g_downloadedThisRun) / seconds : 0.0;
  const char* outcome = g_installResult == 0 ? "start" : g_installResult == 1 ? "success" : "fail";
  // Depends on g_setupStarted and not on success: result 1 without a started setup reports
  // "success" together with "installfail".
  const char* setup = g_installResult == 0 ? "" : g_setupStarted ? "installsuccess" : "installfail";
  const char* error = g_installError == 0 ? "noerror" : g_installError == 1 ? "userabort" : "neterror";

  std::string json = "{";
  AppendMember(json, "pm", "win");
  AppendMember(json, "d", WideToUtf8(GetMachineId()));
  AppendMember(json, "cv", WideToUtf8(GetIEMajorVersion()));
  AppendMember(json, "pn", WideToUtf8(g_partnerName));
  AppendMember(json, "l", WideToUtf8(g_languageCode));
  AppendMember(json, "lc", WideToUtf8(GetCountryCode()));
  AppendMember(json, "sv", WindowsVersionText());
  AppendMember(json, "uid", "");
  AppendMember(json, "pt", "installonline");
  AppendMember(json, "browser", "");
  AppendMember(json, "version", OwnVersionText());
  AppendMember(json, "dt", "users");
  AppendMember(json, "m", g_silentMode ? "silence" : "normal");
  AppendMember(json, "n", "download");
  AppendMember(json, "o", outcome);
  AppendMember(json, "dr", FormatNumber("%.0f", seconds));
  AppendMember(json, "p", setup);
  // Opened by hand because AppendMember writes only string values; the trailing brace keeps a
  // comma away from errorinfo.
  json += ",\"data\": {";
  AppendMember(json, "errorinfo", error);
  AppendMember(json, "downloadsize", FormatInteger(static_cast<int>(g_downloadedThisRun)));
  AppendMember(json, "downloadtime", FormatNumber("%.0f", seconds));
  AppendMember(json, "downloadspeed", FormatNumber("%.0f", speed));
  AppendMember(json, "totaldownload", FormatInteger(static_cast<int>(g_totalDownloaded)));
  json += "}}";
  return json;
}

std::string BuildStatsUrl(std::string json) {
  // Encodes the by-value copy in place: the opening {"pm": becomes %7B%22pm%22%3A%20.
  PercentEncode(json);
  return std::string("http://") + HARBEX_STATS_HOST + "/kz4/web?data=" + json;
}

std::string BuildReportUrl() { return BuildStatsUrl(BuildReportJson()); }

std::string BuildBindPingUrl() {
  const std::wstring host = Utf8ToWide(g_chineseEdition ? HARBEX_OFFER_HOST_CN : HARBEX_OFFER_HOST);
  return WideToUtf8(L"http://" + host + L"/pr?" + g_bindInfo);
}

std::string SignReportUrl(const std::string& url) {
  // The service checks the signature over the request line it received, so it must cover the bytes that the
  // library sends, not the text it was given.
  const std::string sent = rozizuzu::EscapeRequestUrl(url);
  const std::string signedText = sent + g_reportSigningText;
  std::string signature;
  MD4HexString(signedText.data(), static_cast<unsigned>(signedText.size()), signature);
  return sent + "&vrf=" + signature;
}

int SendReport(HWND mainWindow, int kind) {
  // Both kinds send the same members; what differs comes from the state at the time of the call.
  if (g_reportClient != nullptr || kind > 1) return 0;
  return StartSignedRequest(g_reportClient, mainWindow, BuildReportUrl());
}

int SendBindPing(HWND mainWindow) {
  if (g_pingClient != nullptr) return 0;
  return StartSignedRequest(g_pingClient, mainWindow, BuildBindPingUrl());
}

int __stdcall OnReportRequestDone(UINT message, int status, AsynClientHandle client) {
  if (message != CAsynDataDown_Notify || client == nullptr) return 1;
  if (client == g_pingClient) {
    CloseAsynClientHandle(client);
    g_pingClient = nullptr;
    // The offer report ends here without a WM_CLOSE, so the close path does not hear of it.
    g_pingSent = 0;
    return 1;
  }
  if (client != g_reportClient) return 1;

  // The report has ended, whatever its status or answer. The slot is free before the state says so: the close
  // path on the UI thread sends the final report as soon as it reads "first report done".
  INT_PTR window = 0;
  // Read before the client is closed, because the window is kept with the client.
  GetPara(client, &window);
  CloseAsynClientHandle(client);
  g_reportClient = nullptr;
  WPARAM reason = kFinalReportDone;
  if (g_reportState == 1) {
    g_reportState = 2;
    reason = kFirstReportDone;
  } else {
    g_reportState = 4;
  }
  const HWND mainWindow = reinterpret_cast<HWND>(window);
  // Posted rather than sent, so this library thread does not wait for the UI thread.
  if (::IsWindow(mainWindow)) ::PostMessageW(mainWindow, WM_CLOSE, reason, 0);
  return 1;
}
