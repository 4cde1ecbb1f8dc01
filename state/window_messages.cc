/*
 * Turns message names into numbers shared by all who register the same string. The strings are the
 * contract: change one here and the sender and receiver no longer meet. Until these initialisers
 * run the constants are 0. The include matters, as its extern declarations make the const
 * variables visible to other files.
 */
#include "state/window_messages.h"

const UINT WM_Harbex_Message_SendQuery = RegisterWindowMessageW(L"WM_Harbex_Message_SendQuery");
const UINT WM_Harbex_Message_Process_Finished = RegisterWindowMessageW(L"WM_Harbex_Message_Process_Finished");
const UINT WM_Harbex_Message_FileSize_Done = RegisterWindowMessageW(L"WM_Harbex_Message_FileSize_Done");
const UINT WM_HARBEX_MESSAGE_KILL_REQUEST = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_KILL_REQUEST");
const UINT WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE");
const UINT WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL");
const UINT WM_NOTIFY_MESSAGE = RegisterWindowMessageW(L"WM_NOTIFY_MESSAGE");
// The HTTP client library registers these two as ANSI names; the number is the same either way.
const UINT CAsynDataDown_Notify = RegisterWindowMessageA("CAsynDataDown_Notify");
const UINT CAsynDataDown_Progress = RegisterWindowMessageA("CAsynDataDown_Progress");
const UINT WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD = RegisterWindowMessageW(L"WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD");
