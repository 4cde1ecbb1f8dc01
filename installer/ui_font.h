// The font of the installer's own message box: an installed face that suits the edition, made at the size
// and weight the caller asks for.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A font of the edition's face (see PickUiFontFace; the system's choice when none is installed) on the
// screen's device context. The caller owns the result and deletes it with DeleteObject.
HFONT CreateUiFont(int cjk, int height, int weight, int italic, int underline);

// The face of the edition installed on hdc: "微软雅黑" in the Chinese edition (cjk not 0), else "Verdana", else
// "Tahoma". False, with an empty face, when the edition has none of its faces.
bool PickUiFontFace(HDC hdc, std::wstring& face, int cjk);

// The choice of PickUiFontFace with the question "is this face installed?" answered by installed.
bool ChooseUiFontFace(int cjk, const std::function<bool(const wchar_t* face)>& installed, std::wstring& face);

// CreateFontIndirectW of face (at most 31 characters; empty: the system's choice) with lfHeight = height (-12
// for 0), lfWeight = weight (0 for a negative one), the italic and underline flags, DEFAULT_CHARSET,
// OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY and everything else 0.
HFONT CreateFontByFace(const wchar_t* face, int height, int weight, int italic, int underline);

// The EnumFontFamiliesExW callback that counts: adds 1 to the int that lParam points to and returns the new
// count (never 0, so the enumeration goes on).
int CALLBACK EnumFontFaceProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM lParam);
