// The page's controls: what kind of control an element is, and the state the engine keeps for it. Edits and
// text areas are native EDIT windows inside the engine window (caret, selection, IME, clipboard and undo come
// with them); their text lives in the model until the window exists.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kzui {

class Element;

enum class ControlKind { None, Edit, TextArea, Button, Checkbox, Radio, Progress };

// type="check"/"checkbox" and <input type="checkbox">: checkbox; type="radio": radio button (one checked
// per name in the document); type="button", <button>, <input type=
// "button|submit|reset">: button; <input> of another or no type: edit; <textarea>: text area; <progress> or
// type="progress": progress.
ControlKind KindOf(const Element* e);

struct ControlState {
  explicit ControlState(ControlKind k) : kind(k) {}
  ~ControlState();

  ControlKind kind;
  HWND edit = nullptr;  // the native EDIT, once the element has been displayed
  RECT placed = {0, 0, 0, 0};  // where the engine last put it
  // The parts of its window region (window coordinates) while content of the page covers some of it; empty
  // while it has no region.
  std::vector<RECT> region;
  std::wstring text;    // the text while there is no window
  int progress = 0;
  int progress_max = 100;

  bool HasText() const { return kind == ControlKind::Edit || kind == ControlKind::TextArea; }
  // The current text (from the window when there is one).
  std::wstring Text() const;
  // Sets the text without reporting a change.
  void SetText(const std::wstring& value);
};

// Makes the control state of e when it is a control (once), with its initial text or value from the markup.
void InitControl(Element* e);

// True while the engine itself changes an edit's text (its EN_CHANGE is not a user's change).
bool IsProgrammaticChange();

}  // namespace kzui
