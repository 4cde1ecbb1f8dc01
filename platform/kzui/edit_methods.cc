// The behaviour methods of edits and text areas (GET_TEXT_VALUE, SET_TEXT_VALUE, the selection, and the named
// clipboard and undo methods). Programmatic text changes report nothing; the named actions are the user's and
// report their change through the control's own EN_CHANGE.
#include <cstring>

#include "platform/kzui/controls.h"
#include "platform/kzui/view.h"

namespace kzui {

namespace {

// A missing argument, a null argument array or a value that does not read as an integer counts as
// false, so such a call only asks and does not act.
bool ArgumentTrue(const XCALL_PARAMS* x) {
  if (x->argc < 1 || !x->argv) return false;
  INT v = 0;
  return ValueIntData(&x->argv[0], &v) == HV_OK && v != 0;
}

}  // namespace

HLDOM_RESULT View::CallEditMethod(Element* e, METHOD_PARAMS* params) {
  ControlState* st = e->control();
  if (!st || !st->HasText()) return HLDOM_OPERATION_FAILED;
  // The edit window may be null even though the control has text; the cases below handle that
  // themselves.
  HWND edit = st->edit;
  switch (params->methodID) {
    case GET_TEXT_VALUE: {
      auto* p = static_cast<TEXT_VALUE_PARAMS*>(params);
      // The answer is a bare pointer, so the text is kept in the element to outlive this call. The
      // next GET_TEXT_VALUE on the same element replaces it.
      e->text_cache = st->Text();
      p->text = e->text_cache.c_str();
      p->length = static_cast<UINT>(e->text_cache.size());
      return HLDOM_OK;
    }
    case SET_TEXT_VALUE: {
      auto* p = static_cast<TEXT_VALUE_PARAMS*>(params);
      // The length is passed explicitly, so the text need not be null-terminated; a null pointer
      // clears the control.
      st->SetText(p->text ? std::wstring(p->text, p->length) : std::wstring());
      Invalidate(false);
      return HLDOM_OK;
    }
    case TEXT_EDIT_GET_SELECTION: {
      auto* p = static_cast<TEXT_SELECTION_PARAMS*>(params);
      if (edit) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        p->selection_start = static_cast<INT>(start);
        p->selection_end = static_cast<INT>(end);
      } else {
        // Without an edit window the selection is reported as an empty one at the end of the
        // stored text.
        p->selection_start = p->selection_end = static_cast<INT>(st->text.size());
      }
      return HLDOM_OK;
    }
    case TEXT_EDIT_SET_SELECTION: {
      auto* p = static_cast<TEXT_SELECTION_PARAMS*>(params);
      if (!edit) return HLDOM_OPERATION_FAILED;
      SendMessageW(edit, EM_SETSEL, p->selection_start, p->selection_end);
      Invalidate(false);
      return HLDOM_OK;
    }
    case XCALL: {
      auto* x = static_cast<XCALL_PARAMS*>(params);
      if (!x->method_name) return HLDOM_INVALID_PARAMETER;
      std::string name = x->method_name;
      if (name != "undo" && name != "copy" && name != "cut" && name != "paste" && name != "selectAll")
        return HLDOM_OPERATION_FAILED;
      // With a true argument the action is carried out if it can be; otherwise the call just
      // reports whether it could be.
      bool perform = ArgumentTrue(x);
      bool readonly = e->HasAttribute("readonly") || e->IsDisabled();
      // Passwords are kept out of copy and cut so their text does not reach the clipboard; undo
      // and paste stay available.
      bool password = e->FindAttribute("type") && *e->FindAttribute("type") == L"password";
      DWORD start = 0, end = 0;
      if (edit) SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      // Both ends stay 0 when there is no edit window, so nothing counts as selected.
      bool selection = end > start;
      bool possible = false;
      // Testing the window first in each condition keeps messages from going to a null handle.
      if (name == "undo") possible = edit && !readonly && SendMessageW(edit, EM_CANUNDO, 0, 0);
      else if (name == "copy") possible = edit && selection && !password;
      else if (name == "cut") possible = edit && selection && !readonly && !password;
      else if (name == "paste") possible = edit && !readonly && IsClipboardFormatAvailable(CF_UNICODETEXT);
      else possible = edit && GetWindowTextLengthW(edit) > 0;
      if (perform && possible) {
        if (name == "undo") SendMessageW(edit, WM_UNDO, 0, 0);
        else if (name == "copy") SendMessageW(edit, WM_COPY, 0, 0);
        else if (name == "cut") SendMessageW(edit, WM_CUT, 0, 0);
        else if (name == "paste") SendMessageW(edit, WM_PASTE, 0, 0);
        else SendMessageW(edit, EM_SETSEL, 0, -1);
        Invalidate(false);
      }
      // This was settled before the action ran, so a successful cut still answers true although
      // its selection is now gone. An impossible action answers false with HLDOM_OK, not an error.
      ValueIntDataSet(&x->retval, possible ? 1 : 0, T_BOOL, 0);
      return HLDOM_OK;
    }
    default:
      return HLDOM_OPERATION_FAILED;
  }
}

}  // namespace kzui
