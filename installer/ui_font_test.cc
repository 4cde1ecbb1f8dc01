/*
 * Checks how a UI font face is chosen and how fonts are built from it. The choice is tested first
 * against invented sets of installed faces, through the predicate that ChooseUiFontFace takes, and
 * then against the fonts of the machine running the test, where the expected face comes from a
 * separate enumeration. Fonts that were made are read back with GetObjectW, so the checks see the
 * LOGFONTW that GDI keeps for the handle.
 */
#include "installer/ui_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Returning nonzero keeps the enumeration going, so the int behind lParam ends up as the number of
// faces reported.
int CALLBACK CountFaces(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) {
  ++*reinterpret_cast<int*>(lParam);
  return 1;
}

bool InstalledHere(const wchar_t* face) {
  HDC screen = GetDC(nullptr);
  LOGFONTW font = {};
  // With a face name set, DEFAULT_CHARSET reports the face in every character set it has, so the
  // Chinese face is found whatever the system's language is.
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(font.lfFaceName, face);
  int count = 0;
  EnumFontFamiliesExW(screen, &font, reinterpret_cast<FONTENUMPROCW>(CountFaces), reinterpret_cast<LPARAM>(&count),
                      0);
  ReleaseDC(nullptr, screen);
  return count > 0;
}

LOGFONTW FontOf(HFONT font) {
  LOGFONTW description = {};
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns void.
  EXPECT_NE(0, GetObjectW(font, sizeof(description), &description));
  return description;
}

TEST(UiFont, FacePerEditionFromTheInstalledFaces) {
  struct Case {
    int cjk;
    std::set<std::wstring> installed;
    const wchar_t* face;  // empty: none found
  };
  // Row one holds both Latin faces and expects Verdana, so it ranks before Tahoma. The last row
  // shows that a nonzero edition other than 1 takes the Chinese face too.
  const Case cases[] = {
      {0, {L"Verdana", L"Tahoma", L"微软雅黑"}, L"Verdana"},
      {0, {L"Tahoma"}, L"Tahoma"},
      {0, {L"微软雅黑", L"Arial"}, L""},
      {1, {L"微软雅黑", L"Verdana"}, L"微软雅黑"},
      {1, {L"Verdana", L"Tahoma"}, L""},  // the Chinese edition takes no Latin face: the system chooses
      {7, {L"微软雅黑"}, L"微软雅黑"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a choice that finds nothing is seen to clear the face, not just to
    // leave it alone.
    std::wstring face = L"left over";
    const bool found =
        ChooseUiFontFace(c.cjk, [&](const wchar_t* candidate) { return c.installed.count(candidate) != 0; }, face);
    EXPECT_EQ(face, c.face) << c.cjk << " " << c.installed.size();
    EXPECT_EQ(found, !face.empty());
  }
}

TEST(UiFont, PicksAndMakesTheFaceInstalledOnThisSystem) {
  // Wine's fonts vary by installation; the rule is checked above, its use of the real font list here.
  const std::wstring latin = InstalledHere(L"Verdana") ? L"Verdana" : InstalledHere(L"Tahoma") ? L"Tahoma" : L"";
  const std::wstring chinese = InstalledHere(L"微软雅黑") ? L"微软雅黑" : L"";
  HDC screen = GetDC(nullptr);
  std::wstring face;
  EXPECT_EQ(PickUiFontFace(screen, face, 0), !latin.empty());
  EXPECT_EQ(face, latin);
  // The face still holds the Latin result here, so without the Chinese face this call has to empty
  // it.
  EXPECT_EQ(PickUiFontFace(screen, face, 1), !chinese.empty());
  EXPECT_EQ(face, chinese);
  ReleaseDC(nullptr, screen);

  // The arguments are edition, height, weight, italic and underline, as the checks below read them
  // back.
  HFONT font = CreateUiFont(0, -12, 400, 0, 1);
  ASSERT_NE(nullptr, font);
  const LOGFONTW made = FontOf(font);
  EXPECT_EQ(std::wstring(made.lfFaceName), latin);
  EXPECT_EQ(-12, made.lfHeight);
  EXPECT_EQ(400, made.lfWeight);
  EXPECT_EQ(0, made.lfItalic);
  EXPECT_EQ(1, made.lfUnderline);
  DeleteObject(font);
  font = CreateUiFont(1, -16, 700, 1, 0);
  EXPECT_EQ(std::wstring(FontOf(font).lfFaceName), chinese);
  EXPECT_EQ(700, FontOf(font).lfWeight);
  DeleteObject(font);
}

TEST(UiFont, FontByFaceFillsEveryField) {
  // GetObjectW gives back the font as it was requested, not the one GDI would match, so these
  // checks do not need Tahoma to be installed.
  HFONT font = CreateFontByFace(L"Tahoma", -15, 700, 1, 1);
  LOGFONTW made = FontOf(font);
  EXPECT_EQ(-15, made.lfHeight);
  EXPECT_EQ(0, made.lfWidth);
  EXPECT_EQ(0, made.lfEscapement);
  EXPECT_EQ(0, made.lfOrientation);
  EXPECT_EQ(700, made.lfWeight);
  EXPECT_EQ(1, made.lfItalic);
  EXPECT_EQ(1, made.lfUnderline);
  EXPECT_EQ(0, made.lfStrikeOut);
  EXPECT_EQ(DEFAULT_CHARSET, made.lfCharSet);
  EXPECT_EQ(OUT_CHARACTER_PRECIS, made.lfOutPrecision);
  EXPECT_EQ(CLIP_CHARACTER_PRECIS, made.lfClipPrecision);
  EXPECT_EQ(DEFAULT_QUALITY, made.lfQuality);
  EXPECT_EQ(0, made.lfPitchAndFamily);
  EXPECT_STREQ(L"Tahoma", made.lfFaceName);
  DeleteObject(font);

  // Height 0 and a negative weight have defaults; a face is cut to what LOGFONTW holds.
  const std::wstring longFace(40, L'F');
  font = CreateFontByFace(longFace.c_str(), 0, -1, 0, 0);
  made = FontOf(font);
  EXPECT_EQ(-12, made.lfHeight);
  EXPECT_EQ(0, made.lfWeight);
  // lfFaceName has 32 characters including the terminator, so 31 of the 40 remain.
  EXPECT_EQ(longFace.substr(0, 31), made.lfFaceName);
  DeleteObject(font);
  font = CreateFontByFace(L"", -12, 400, 0, 0);
  EXPECT_STREQ(L"", FontOf(font).lfFaceName);
  DeleteObject(font);
}

TEST(UiFont, EnumerationCallbackCounts) {
  int count = 0;
  // The callback returns the count it has just raised, 1 and then 2, which is nonzero and so lets
  // an enumeration continue.
  EXPECT_EQ(1, EnumFontFaceProc(nullptr, nullptr, 0, reinterpret_cast<LPARAM>(&count)));
  EXPECT_EQ(2, EnumFontFaceProc(nullptr, nullptr, 0, reinterpret_cast<LPARAM>(&count)));
  EXPECT_EQ(2, count);
}

}  // namespace
