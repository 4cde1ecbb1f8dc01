// Start-up of the installer: the base folder and the status file, the edition and the language, the
// configuration file install_data\inscfg.ini, the command line, and the run of the main window's message loop.
// Everything here runs once on the first thread, before any other thread exists, and fills the process-wide
// values of state/process_state.h.
#pragma once

#include <windows.h>

#include <string>

// The status file's path: <base folder>StartZidazada.ini.
std::wstring StatusFilePath();
// Writes key = value into section "config" of the status file; a file that cannot be written is ignored.
void WriteStatusMark(const wchar_t* key, const wchar_t* value);

// Fixes g_baseDir (the current directory cut after its last backslash, always ending with one; a single
// backslash when the current directory cannot be read into 260 characters), writes KzInstall = 1 into the
// status file, then calls SelectLanguage.
void InitBaseDirectory();

// Sets g_chineseEdition, g_languageCode, g_languageIniPath and g_licensePath from product_type, the user's UI
// language and the language files present under <base folder>Language\.
void SelectLanguage();

// The user's UI language code: ISO 639 name, "-", ISO 3166 name, lower case ("en-us"); the language name alone
// when the country is empty; "en" when the language name cannot be had.
std::wstring GetSystemLanguageCode();

// One locale text (LOCALE_SISO639LANGNAME, ...) of the user's default UI language in lower case; fallback
// when it cannot be had or is empty.
std::wstring GetUiLocaleInfo(int item, const std::wstring& fallback);

// Reads every key of section Config of the configuration file except product_type, with the defaults and
// forcing rules of the installer's options; true when pn was set.
bool LoadInstallConfig();

// The built-in Chinese texts for the Chinese edition or a "zh-cn" language code, then the language file's.
void InitUiStrings();

// Silent mode from "/S" anywhere in the argument text, then ParseCommandLine. Null does nothing.
void ReadCommandLine(const wchar_t* arguments);

// The switch S (silent mode) and the value of KzPath (g_cmdLineInstallDir, with a trailing backslash) from the
// argument text, case-insensitive; neither ever clears anything. Null does nothing.
void ParseCommandLine(const wchar_t* arguments);

// Stores this program's own path in g_modulePath; empty when it cannot be had in 260 characters.
void StoreModulePath();

// Creates and shows the main window (hidden in silent mode) and runs the message loop until WM_QUIT. Returns
// the loop's exit code, or 0 when the window could not be made.
int Run(const wchar_t* arguments, int showCommand);
