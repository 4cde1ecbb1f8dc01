// The usage reports: the statistics report about this run (at most two per run, the first soon after start and
// the final one on the close path) and the offer report with the offer selection text. Both are plain HTTP GETs
// through the HTTP client library, signed with "&vrf=" and the MD4 of the whole URL followed by the signing
// text. One completion callback serves both; for the statistics report it advances g_reportState and posts
// WM_CLOSE to the main window, which is how the close path learns that a report has ended.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/rozizuzu/rozizuzu.h"

// The client of the running statistics report and of the running offer report; null when none runs. Set on
// the UI thread when a request starts, cleared by the completion callback (on a library thread) when it ends.
extern std::atomic<AsynClientHandle> g_reportClient;
extern std::atomic<AsynClientHandle> g_pingClient;
// The text that the services expect after the URL in a signature (a build setting, 15 printable characters).
extern const char g_reportSigningText[];

// The statistics JSON of this moment: one line, members `"key": "value"` joined by "," in their fixed order
// (pm, d, cv, pn, l, lc, sv, uid, pt, browser, version, dt, m, n, o, dr, p, data), numbers as quoted text, and
// "data" an object of errorinfo, downloadsize, downloadtime, downloadspeed and totaldownload written the same
// way. Every text value is JSON-escaped, so that a partner value or any other text keeps the JSON valid.
std::string BuildReportJson();

// The unsigned statistics URL of a report's JSON text: http://<statistics host>/kz4/web?data= and the JSON
// percent-encoded.
std::string BuildStatsUrl(std::string json);

// The unsigned statistics URL of this moment's statistics JSON.
std::string BuildReportUrl();

// The unsigned offer-report URL, UTF-8: http://<offer host of the edition>/pr? and g_bindInfo unchanged (the
// signature escapes it as the library sends it).
std::string BuildBindPingUrl();

// The URL as the HTTP client library sends it (url with the library's request-line escaping, so that a text
// with blanks or non-ASCII characters is signed as it goes on the wire) + "&vrf=" + the upper-case MD4 text of
// that URL followed by g_reportSigningText, over the whole URL however long it is.
std::string SignReportUrl(const std::string& url);

// Starts the statistics report of kind 0 (the first) or 1 (the final) with mainWindow as the window that the
// callback posts to. Returns the library's non-zero result when the request started; 0, leaving nothing
// running and g_reportClient null, when a report runs already, kind is above 1, no client can be made or the
// request does not start. Needs the library initialised (by the request window); runs on the UI thread. The
// caller sets g_reportState before the call and corrects it after a 0.
int SendReport(HWND mainWindow, int kind);

// The same for the offer report, in the slot g_pingClient.
int SendBindPing(HWND mainWindow);

// The completion callback of both reports (the library's callback form); always 1. Only CAsynDataDown_Notify
// counts. For g_pingClient: closes it, clears the slot and g_pingSent. For g_reportClient: the client is
// closed and the slot cleared, then g_reportState 1 becomes 2 (reason 5), any other value 4 (reason 1), and
// WM_CLOSE with the reason is posted to the main window, when that window still exists. A state that reads
// "done" thus always comes with a free slot, so a final report sent on seeing it is never refused. Any other
// handle changes nothing. Runs on a thread of the library.
int __stdcall OnReportRequestDone(UINT message, int status, AsynClientHandle client);
