/*
 * Builds the cancel report as JSON and sends it without waiting for an answer.
 * SendCancelInstallReport turns the text into UTF-8, has the URL built from it and starts a
 * callback request; the callback discards whatever comes back.
 */
#include "installer/exit_feedback.h"

#include "foundation/json_text.h"
#include "foundation/text_helpers.h"
#include "net/machine_identity.h"
#include "net/usage_report.h"
#include "state/process_state.h"

std::wstring BuildCancelReportText(const std::wstring& suggestion, const std::wstring& reason) {
  std::wstring version;
  GetFileVersionText(g_modulePath.c_str(), version);
  // The inserted texts go through JsonEscape one by one; the fixed parts are already valid JSON
  // and must not be escaped.
  return L"{\"uid\":\"0\",\"l\":\"" + JsonEscape(g_languageCode) + L"\",\"sv\":\"Win32\",\"pn\":\"" +
         JsonEscape(g_partnerName) + L"\",\"d\":\"" + JsonEscape(GetMachineId()) + L"\",\"version\":\"" +
         JsonEscape(version) +
         L"\",\"pt\":\"cancelInstall\",\"dr\":\"0:0\",\"m\":\"open\",\"n\":\"\",\"o\":\"\",\"dt\":\"users\","
         L"\"browser\":\"webkit\",\"pm\":\"win\",\"data\":{\"v\":\"" +
         JsonEscape(suggestion) + L"\",\"reason\":\"" + JsonEscape(reason) + L"\"}}";
}

void SendCancelInstallReport(const std::wstring& suggestion, const std::wstring& reason) {
  const std::string url = BuildStatsUrl(WideToUtf8(BuildCancelReportText(suggestion, reason)));
  // The library has to be initialised before a client is created.
  Init();
  // The client stays with the library, which closes it when it finalises; the exit goes on at once.
  AsynClientHandle client = CreateAsynHttpClient(0);
  KzHttpRequestByCallBack(client, url.c_str(), IgnoreResponseCallback, 0, 0, 0, 0, 0, 0);
}

// Must keep this signature and calling convention, because the library calls it through a pointer.
int __stdcall IgnoreResponseCallback(UINT message, int status, AsynClientHandle client) { return 1; }
