// Opening a web address from the installer's windows (the message box's link, the offer agreements, the usage
// programme's page) in the user's browser, and nothing else: the addresses come from language files, the
// offer service and the page, so a program, a file, a network share or another protocol must never open.
#pragma once

#include <windows.h>

// Opens url with ShellExecuteW "open" when it is an http: or https: address (scheme in any letter case,
// followed by "//" and a host; no white space, control characters, quotes or backslashes anywhere). True when
// it was handed to the shell successfully; false, with nothing opened, for a null or any other text.
bool OpenWebLink(HWND owner, const wchar_t* url);

// For tests: what OpenWebLink hands an accepted address to instead of the shell; null puts the shell back.
// Returns whether the address was opened.
using WebLinkLauncher = bool (*)(HWND owner, const wchar_t* url);
void SetWebLinkLauncherForTesting(WebLinkLauncher launcher);
