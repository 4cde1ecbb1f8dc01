// The install folder that the options screen proposes, and the free space of its drive.
#pragma once

#include <cstdint>
#include <string>

// Proposes the install folder. A previous installation's folder comes from the record file
// <application data>\Torvane3\Public\install.ini (section main, key Folder), or, only when that file does not
// exist, from the value Folder under HKEY_CURRENT_USER\SOFTWARE\Torvane3; it is taken as stored. The KzPath
// switch (g_cmdLineInstallDir) wins when its drive has at least 100 MiB free (g_freeSpace is then set to the
// drive's free bytes whatever the outcome); without either, <Program Files>\Torvane\. True exactly when a
// previous installation's folder was found, also when the switch's folder was taken.
bool DetectInstallFolder(std::wstring& folder);

// DetectInstallFolder with the free-space query of the switch's drive given (GetDiskFreeBytes in the real one).
bool DetectInstallFolder(std::wstring& folder, std::uint64_t (*diskFreeBytes)(const wchar_t* path));

// The free bytes of the drive named by the first two characters of path ("C:" of "C:\Apps"), all of them, not
// only those available to this user; 0 for null, a path shorter than two characters or a failed query.
std::uint64_t GetDiskFreeBytes(const wchar_t* path);

// g_freeSpace as the options screen shows it, truncated to the largest unit it reaches: "0 B", "1023 KB",
// "1 MB", "4 GB", "1 TB".
std::wstring FormatFreeSpace();
