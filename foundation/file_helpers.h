// Small stateless path and file helpers. None of them fails loudly: failure is an empty string, false or 0.
#pragma once

#include <windows.h>

#include <string>

// The folder of module's file (null: the program's own executable) with its trailing backslash, from a path of at
// most 259 characters; "C:\" when the path cannot be had or holds no backslash.
std::wstring GetModuleDirectory(HMODULE module = nullptr);

// Creates the folder path and every missing parent. True when path is a directory afterwards; an existing file, a
// missing drive, or a path of 3 characters or fewer gives false. A trailing backslash is allowed.
bool CreateDirectoryPath(const std::wstring& path);

// Non-zero when path exists, by PathFileExistsW bound from Shlwapi.dll on each call; 0 when the library or the
// function cannot be had, or path is null.
int FileExists(const wchar_t* path);

// The contents of a UTF-16LE file up to its first U+0000, a byte-order mark kept as U+FEFF. The file is opened
// without sharing, so a file that another opener holds gives an empty string, as does one that cannot be opened,
// sized (4 GiB or more) or read.
std::wstring ReadUtf16File(const std::wstring& path);
