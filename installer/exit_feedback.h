// The exit feedback: once the user has confirmed the exit question, the chosen reason and the typed suggestion
// go to the statistics service once, unsigned, as a "cancelInstall" report that nobody waits for.
#pragma once

#include <string>

#include "platform/rozizuzu/rozizuzu.h"

// The cancel report's JSON, without blanks: uid "0", l g_languageCode, sv "Win32", pn g_partnerName, d the
// machine id, version the installer's own file version (of g_modulePath), pt "cancelInstall", dr "0:0", m
// "open", n and o empty, dt "users", browser "webkit", pm "win", and data {v suggestion, reason reason}. Every
// inserted text is JSON-escaped, so that any suggestion or reason id keeps the JSON valid.
std::wstring BuildCancelReportText(const std::wstring& suggestion, const std::wstring& reason);

// Sends the cancel report of these texts as http://<statistics host>/kz4/web?data=<percent-encoded UTF-8>,
// without a signature, through the HTTP client library (initialised here when it is not yet); failures are
// ignored and the answer is not used. Runs on the UI thread.
void SendCancelInstallReport(const std::wstring& suggestion, const std::wstring& reason);

// The cancel report's completion callback: returns 1 and touches nothing. Runs on a thread of the library.
int __stdcall IgnoreResponseCallback(UINT message, int status, AsynClientHandle client);
