// Registered window messages: the bus between the installer's windows, its download threads and the HTTP
// client library. Each number is registered during static initialisation, before wWinMain runs; registering a
// name again anywhere in the process yields the same number.
#pragma once

#include <windows.h>

extern const UINT WM_Harbex_Message_SendQuery;           // wParam query kind 1..4, to the request window
extern const UINT WM_Harbex_Message_Process_Finished;    // wParam kind 1..3, lParam 1 success / 0 failure
extern const UINT WM_Harbex_Message_FileSize_Done;       // wParam announced length, lParam 1 when 206 with length
extern const UINT WM_HARBEX_MESSAGE_KILL_REQUEST;        // lParam the client handle to close
extern const UINT WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE;
extern const UINT WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL; // wParam 3 verified already, 4 still to verify
extern const UINT WM_NOTIFY_MESSAGE;                     // tray icon callback
extern const UINT CAsynDataDown_Notify;                  // wParam status (1 completed), lParam client handle
extern const UINT CAsynDataDown_Progress;                // wParam percent, lParam client handle or 0
extern const UINT WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD;
