// The UI texts of the installer's own windows (message boxes, the main window's caption and tray tip, the
// tray menu, the folder picker): built-in English texts, switched to the built-in Chinese ones for a Chinese
// user, then overlaid with the language file. Filled during start-up, read-only afterwards.
#pragma once

#include <string>

namespace ui_text {

// Texts with a key in section "online-installer" of the language file; the name is the key.
extern std::wstring DlgTitle;        // main window caption, caption of every message box
extern std::wstring MainTitle;       // tray icon tip
extern std::wstring FAILED_NETWORK;  // network-failure box (Retry and Cancel)
extern std::wstring FAILED_VERINFO;  // unusable version answer
extern std::wstring FAILED_WINVER;   // Windows version below the minimum
extern std::wstring FAILED_SYSTEM;   // the request window cannot be made
extern std::wstring OfflineUrl;      // link of the failure boxes: the offline installer folder
extern std::wstring OK;
extern std::wstring Cancel;
extern std::wstring Retry;
extern std::wstring Exit;            // the tray menu's one item

// Texts without a key: always the built-in value of the active set.
extern std::wstring SelectInstallDir;    // "Please select installation directory:" (folder picker title)
extern std::wstring Warning;             // "Warning" (caption of the folder picker's warning box)
extern std::wstring FolderMissingFormat; // "%s doesn't exist!\r\nPlease choose again!" (%s the folder)
extern std::wstring ViewUserLicense;     // "View user license" (link text of an offer's agreement)

}  // namespace ui_text

// Replaces every text of both tables by its built-in Chinese text; OfflineUrl keeps its address.
void InitChineseUiStrings();

// Overlays the keyed texts with the non-empty values of section "online-installer" of the language file at
// path (at most 1 023 characters each); missing or empty keys, or a missing file, keep the current text. Null
// does nothing.
void LoadUiStrings(const wchar_t* path);
