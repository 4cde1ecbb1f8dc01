/*
 * Chooses an installed font face for the edition and creates a font with it. CreateUiFont asks
 * PickUiFontFace, which hands the choice to ChooseUiFontFace together with a test that counts the
 * fonts of a face on the device context. The name, possibly empty, then goes to CreateFontByFace.
 */
#include "installer/ui_font.h"

#include <cwchar>

namespace {

const wchar_t kChineseFace[] = L"微软雅黑";

// Whether hdc enumerates any font of the face, in any character set.
bool IsFaceInstalled(HDC hdc, const wchar_t* face) {
  LOGFONTW font = {};
  font.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 characters; the zeroed structure supplies the terminator.
  wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  int count = 0;
  EnumFontFamiliesExW(hdc, &font, reinterpret_cast<FONTENUMPROCW>(EnumFontFaceProc),
                      reinterpret_cast<LPARAM>(&count), 0);
  return count > 0;
}

}  // namespace

HFONT CreateUiFont(int cjk, int height, int weight, int italic, int underline) {
  HDC screen = GetDC(nullptr);
  std::wstring face;
  PickUiFontFace(screen, face, cjk);  // without a face of its own the system chooses one
  // The screen context serves only the search, so it is released before the font is made.
  ReleaseDC(nullptr, screen);
  return CreateFontByFace(face.c_str(), height, weight, italic, underline);
}

bool PickUiFontFace(HDC hdc, std::wstring& face, int cjk) {
  return ChooseUiFontFace(cjk, [hdc](const wchar_t* candidate) { return IsFaceInstalled(hdc, candidate); }, face);
}

bool ChooseUiFontFace(int cjk, const std::function<bool(const wchar_t* face)>& installed, std::wstring& face) {
  // Cleared first, so a false result never leaves an old name behind.
  face.clear();
  if (cjk != 0) {
    // The Chinese edition does not fall back to the Latin faces below.
    if (!installed(kChineseFace)) return false;
    face = kChineseFace;
    return true;
  }
  for (const wchar_t* candidate : {L"Verdana", L"Tahoma"}) {
    if (installed(candidate)) {
      face = candidate;
      return true;
    }
  }
  return false;
}

HFONT CreateFontByFace(const wchar_t* face, int height, int weight, int italic, int underline) {
  LOGFONTW font = {};
  // A negative height sets the character height, a positive one the cell height.
  font.lfHeight = height != 0 ? height : -12;
  font.lfWeight = weight >= 0 ? weight : 0;
  font.lfItalic = static_cast<BYTE>(italic);
  font.lfUnderline = static_cast<BYTE>(underline);
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_CHARACTER_PRECIS;
  font.lfClipPrecision = CLIP_CHARACTER_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  if (face != nullptr) wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

int CALLBACK EnumFontFaceProc(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) {
  return ++*reinterpret_cast<int*>(lParam);
}
