// The installer's modal message box: a white upper band with an icon, the word-wrapped message and an
// optional link line, and a row of one or two buttons below it, laid out in pixels to fit its texts. The
// button captions come from the UI text table, the font from CreateUiFont.
#pragma once

#include <windows.h>

#include <string>

#include "installer/resource.h"
#include "installer/scoped_gdi.h"
#include "platform/atl/atlctrlx.h"
#include "platform/atl/atldlgs.h"

// The box's link line. It owns the font that it draws its label in, so that the font lasts as long as the
// control may use it: until the control is given another one, or the object goes.
class CHyperLinkExt : public WTL::CHyperLinkExtImpl<CHyperLinkExt> {
 public:
  DECLARE_WND_CLASS(L"HarbexHyperLinkExt")

  // Draws the label in font from now on and takes it over; the font it owned before is freed.
  void KeepLinkFont(HFONT font) {
    SetLinkFont(font);
    m_font.reset(font);
  }

 private:
  ScopedFont m_font;
};

// Where the box puts its parts, in client pixels, for a message of textW x textH pixels and a link of
// linkW x linkH (both 0 without a link). Only the buttons of the box's type are used: the single button of
// type 0, or the left (OK or Retry) and right (Cancel) buttons.
struct MsgDlgLayout {
  int width;
  int height;
  int whiteBottom;  // the white band ends here, 10 pixels above the buttons
  RECT text;
  RECT icon;
  RECT link;
  RECT singleButton;
  RECT leftButton;
  RECT rightButton;
};

// The layout of a box of the type (button sets as CMsgDlgEx::Show takes them). The width is the type's minimum
// (148 for one button, 247 for two) or, when the wider text does not fit in it with its margins, that text's
// width + 82.
MsgDlgLayout LayoutMsgDlg(int type, SIZE text, bool hasLink, SIZE link);

class CMsgDlgEx : public ATL::CDialogImpl<CMsgDlgEx> {
 public:
  enum { IDD = IDD_MSGDLGEX };

  // owner (may be null: the thread's active window at Show) owns the modal box.
  explicit CMsgDlgEx(HWND owner);

  // The message; null stores an empty one. Default "Hello".
  void SetMsgText(const wchar_t* text);
  // The link line's address, shown and opened (web addresses only) when clicked; null or empty: no link.
  void SetLinkText(const wchar_t* url);

  // Runs the box modally with the caption (null: "Message"; any other, even an empty one, as given) and the
  // button set of type: 1 OK and Cancel, 257 the same with Cancel the default, 5 Retry and Cancel, 261 the same
  // with Cancel the default, anything else OK alone. Returns the button pressed: 1 OK, 2 Cancel (also Escape
  // and the close box, whatever the type), 4 Retry; -1 when the box cannot be shown.
  int Show(const wchar_t* caption, int type);
  // Show with the caption stored by an earlier Show (at first "Message").
  int Show(int type);

  BEGIN_MSG_MAP(CMsgDlgEx)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_MSG_LINK, BN_CLICKED, OnLinkClicked)
    COMMAND_ID_HANDLER(IDOK, OnButton)
    COMMAND_ID_HANDLER(IDCANCEL, OnButton)
    COMMAND_ID_HANDLER(IDRETRY, OnButton)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLinkClicked(WORD, WORD, HWND, BOOL&);
  LRESULT OnButton(WORD, WORD id, HWND, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);

  void SetUpButtons();
  // The size of text word-wrapped in the font within width pixels (0: the control's client width).
  SIZE MeasureText(HWND control, HFONT font, const std::wstring& text, int width) const;
  // The text's rectangle two pixels wider (room for glyphs that reach past their measured advance), when
  // that wraps the text into as many lines.
  RECT WithInkAllowance(HWND control, HFONT font, const std::wstring& text, RECT rect) const;
  // Puts the control at the rectangle when it exists.
  void Place(HWND control, const RECT& rect);

  HWND m_cancelButton = nullptr;
  HWND m_ignoreButton = nullptr;
  HWND m_okButton = nullptr;
  HWND m_retryButton = nullptr;
  HWND m_textControl = nullptr;
  CHyperLinkExt m_link;
  int m_whiteBottom = 0;
  std::wstring m_msgText = L"Hello";
  int m_type = 0;
  std::wstring m_caption = L"Message";
  std::wstring m_linkText;
  HWND m_owner;
  // Made per box when it starts; freed once its window is gone. The link keeps its own font.
  ScopedIcon m_icon;
  ScopedFont m_font;
};
