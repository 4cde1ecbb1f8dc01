// The hand-over of the offers that the user left checked: the list file selbind.ini in the bind folder, the
// start of the offer downloader Pellory on that folder, and the offer report. All of it runs on the UI thread.
#pragma once

#include <windows.h>

// Chooses the bind folder and writes selbind.ini there. The bind folder (g_bindDir, with a trailing backslash)
// is kz_bind_tmp under the temporary folder when that can be made this run's own (CProtectedFolder: everything
// in it but selbind.ini removed, protected while elevated, and held from here on; g_bindDirIsTemp := 1), else
// the base folder's install_data\ (g_bindDirIsTemp := 0), also when the temporary folder's path does not fit 260
// characters. A bind folder held from an earlier call is let go first. The DownloadUrl of each offer of
// g_bindOffers that has one goes to [BindPath] bind0, bind1, ... (an index is used only once its write
// succeeded), then [Bind] count := the number written, also 0. Keys of an earlier file above the count stay. A
// new file is UTF-16LE, so that URLs keep every character. True when at least one URL was written.
bool WriteSelectedBindList();

// Starts the offer downloader on the bind folder and does not wait for it. False, starting nothing, when the
// name Kz3_PelloryIsRunning exists or cannot be had (it is only probed, not kept), when no bind folder was
// chosen, when the bind folder is the temporary one and copying install_data\RoZizuZu.dll or
// install_data\Pellory.exe into it failed, or when the process cannot be created. The program started is the
// bind folder's Pellory.exe by its quoted full path, with /List= and the quoted bind folder, in the bind folder
// as working directory.
bool StartBindListDownloader();

// Sends the offer report through SendBindPing unless one is under way (g_pingSent): 1 when it was, else
// SendBindPing's result. g_pingSent is set while the report runs; its completion clears it, and so does a
// report that could not start.
int PingBindOffers(HWND mainWindow);
