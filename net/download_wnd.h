// The installer's hidden request window. It owns the HTTP client library for its whole life, turns each query
// that the main window posts to it (WM_Harbex_Message_SendQuery, kind 1 offer list, 2 version information,
// 3 package in one request, 4 size probe) into one GET, and turns the library's end of that request into one
// answer to the main window. One query runs at a time; its answer is read by the kind stored when it started.
#pragma once

#include "net/held_package.h"
#include "platform/atl/atlwin.h"
#include "platform/rozizuzu/rozizuzu.h"
#include "state/window_messages.h"

// The setup package at g_packagePath held from its check until the main window hands it to the setup, on the UI
// thread only: the request window leaves here a package that it accepted, and the main window a package of an
// earlier run that it found acceptable.
extern HeldPackage g_heldPackage;

class CDownloadWnd : public ATL::CWindowImpl<CDownloadWnd, ATL::CWindow, ATL::CControlWinTraits> {
 public:
  // ownerWindow receives every answer; the creator makes the window (message-only, named "kaz_dartwing") and
  // keeps its handle in g_downloadWnd.
  explicit CDownloadWnd(HWND ownerWindow);

  BEGIN_MSG_MAP(CDownloadWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(CAsynDataDown_Notify, OnNotifyMessage)
    MESSAGE_HANDLER(CAsynDataDown_Progress, OnProgressMessage)
    MESSAGE_HANDLER(WM_Harbex_Message_SendQuery, OnSendQueryMessage)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_KILL_REQUEST, OnKillRequest)
  END_MSG_MAP()

  // The object outlives its window: it is never deleted once the window existed.
  void OnFinalMessage(HWND hWnd) override {}

  int initOk = 0;         // Init's result: non-zero when the library is ready
  HWND owner = nullptr;   // the main window
  int success = 0;        // 1 when the current answer succeeded
  int kind = 0;           // kind of the current query, 0 before the first

 private:
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnNotifyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Passes the library's progress on to the main window (synchronously) during a package download only. The
  // first progress of the size probe's client means that its head has arrived: the probe is answered then and
  // its client closed, which ends the transfer of a body that nobody reads.
  LRESULT OnProgressMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSendQueryMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnKillRequest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  // Starts the GET of the query kind queryKind (1..4; other kinds are ignored). A query that cannot start (no
  // client, a URL longer than 2083 bytes, a request the library refuses) is answered at once with failure, so
  // the main window always gets its answer.
  void OnSendQuery(int queryKind);
  // The end of the current query's request: its answer by the stored kind, then the client is closed once the
  // queue reaches the posted WM_HARBEX_MESSAGE_KILL_REQUEST.
  void OnDataNotify(int status, AsynClientHandle client);

  // Kind 3: saves the body as g_packagePath, holds the saved file and accepts it when its Authenticode signature,
  // read through the hold, verifies and names the maker; an accepted package stays held in g_heldPackage. Answers
  // Process_Finished (3, success).
  void OnPackageData(int status, AsynClientHandle client);
  // Kind 4: answers FileSize_Done with the announced length and 1 for a 206 answer with a length, else (0, 0),
  // once per probe: only while client is the probe's client, which it then forgets. A Notify or progress of a
  // probe answered already does nothing.
  void OnFileSizeData(int status, AsynClientHandle client);
  // Kind 2: decodes the version answer into g_packageUrl, g_packageSize, g_packageMd5 and g_minWindowsVersion;
  // answers Process_Finished (2, success).
  void OnVersionInfoData(int status, AsynClientHandle client);
  // Kind 1: decodes the offer list into KzSoftBindList.ini in g_workDir and reads it into g_bindOffers; sets
  // g_offerListReady and answers Process_Finished (1, success).
  void OnBindListData(int status, AsynClientHandle client);
  // Reads KzSoftBindList.ini of g_workDir: from each queue the first entry whose product is not installed (its
  // RegPath key does not open) and that has an Id, a Name and a DownloadUrl, appended to g_bindOffers;
  // g_hasBindOffers := whether g_bindOffers holds any. Entries whose section names would exceed 9 characters
  // cannot be addressed by the list's format and are not read.
  void LoadBindList();

  // Posts to the main window while it exists.
  void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);
  // The failure answer of the current kind: Process_Finished (kind, 0) for kinds 1..3 (kind 1 also counts as
  // answered in g_offerListReady), FileSize_Done (0, 0) for kind 4.
  void AnswerFailure();

  // The running size probe's client until the probe has been answered, else null.
  AsynClientHandle probeClient_ = nullptr;
};
