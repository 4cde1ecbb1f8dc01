/*
 * Enables the items of a text edit's context menu and carries out the clicked one. Preparing asks
 * the edit's behaviour about the actions and writes the answers into the menu's disabled states;
 * running looks the clicked item up in a table and calls the same behaviour method, now to act.
 * Deletion has no such method here and is done by rewriting the edit's text. No state is kept
 * between the two steps.
 */
#include "htmlview/edit_context_menu.h"

#include <string>

namespace {

// Holds a counted reference to an element for the length of a call.
class ElementReference {
 public:
  // A failed HTMLayout_UseElement leaves element_ null, so the destructor gives back only a
  // reference that was taken.
  explicit ElementReference(HELEMENT element)
      : element_(HTMLayout_UseElement(element) == HLDOM_OK ? element : nullptr) {}
  ~ElementReference() {
    if (element_ != nullptr) HTMLayout_UnuseElement(element_);
  }
  ElementReference(const ElementReference&) = delete;
  ElementReference& operator=(const ElementReference&) = delete;
  HELEMENT get() const { return element_; }

 private:
  HELEMENT element_;
};

// A value that is cleared when it goes.
struct ScopedValue {
  VALUE value;
  ScopedValue() { ValueInit(&value); }
  ~ScopedValue() { ValueClear(&value); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
};

// Calls the edit's behaviour method with one boolean: false asks whether the action is possible now, true
// performs it. The answer to a question counts as yes when it reads as a non-zero integer.
bool CallEditMethod(HELEMENT edit, const char* name, bool perform) {
  ScopedValue argument;
  ValueIntDataSet(&argument.value, perform ? 1 : 0, T_BOOL, 0);
  XCALL_PARAMS params;
  params.methodID = XCALL;
  params.method_name = name;
  params.argc = 1;
  params.argv = &argument.value;
  // Set up before the call because ValueClear below runs even when the call fails.
  ValueInit(&params.retval);
  const bool called = HTMLayoutCallBehaviorMethod(edit, &params) == HLDOM_OK;
  INT answer = 0;
  const bool possible = called && ValueIntData(&params.retval, &answer) == HV_OK && answer != 0;
  ValueClear(&params.retval);
  return possible;
}

// Removes the selected characters of the edit's text, in the view rather than through the edit.
void DeleteSelection(HELEMENT edit) {
  TEXT_VALUE_PARAMS text;
  text.methodID = GET_TEXT_VALUE;
  text.text = nullptr;
  text.length = 0;
  std::wstring value;
  if (HTMLayoutCallBehaviorMethod(edit, &text) == HLDOM_OK && text.text != nullptr) {
    value.assign(text.text, text.length);
  }
  TEXT_SELECTION_PARAMS selection;
  selection.methodID = TEXT_EDIT_GET_SELECTION;
  // If the selection cannot be read, -1 stays in place and the check of start below ends the
  // function without a change.
  selection.selection_start = -1;
  selection.selection_end = -1;
  HTMLayoutCallBehaviorMethod(edit, &selection);
  const int length = static_cast<int>(value.size());
  const int start = selection.selection_start;
  // Clamped to the text: with "hello" and a selection of 1 to 9, end becomes 5 and four characters
  // go, leaving "h".
  const int end = selection.selection_end < length ? selection.selection_end : length;
  // An empty selection, where start equals end, also stops here.
  if (start < 0 || start >= end) return;
  value.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  TEXT_VALUE_PARAMS replacement;
  replacement.methodID = SET_TEXT_VALUE;
  replacement.text = value.c_str();
  replacement.length = static_cast<UINT>(value.size());
  HTMLayoutCallBehaviorMethod(edit, &replacement);
  HTMLayoutUpdateElement(edit, FALSE);
}

bool TextOf(HELEMENT element, const char* attribute, std::wstring* value) {
  LPCWSTR text = nullptr;
  // An empty attribute counts as missing, so RunEditMenuItem goes on to kz-click when kz_command
  // is empty.
  if (HTMLayoutGetAttributeByName(element, attribute, &text) != HLDOM_OK || text == nullptr || *text == L'\0') {
    return false;
  }
  *value = text;
  return true;
}

BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID param) {
  *static_cast<HELEMENT*>(param) = element;
  // TRUE ends the enumeration, so the caller's variable keeps the first match.
  return TRUE;
}

}  // namespace

void EnableElementBySelector(HELEMENT root, const char* selector, bool enabled) {
  ElementReference rootReference(root);
  HELEMENT found = nullptr;
  HTMLayoutSelectElements(root, selector, &TakeFirst, &found);
  ElementReference element(found);
  if (element.get() == nullptr) return;
  UINT state = 0;
  HTMLayoutGetElementState(element.get(), &state);
  const bool disabled = (state & STATE_DISABLED) != 0;
  if (enabled && disabled) {
    HTMLayoutSetElementState(element.get(), 0, STATE_DISABLED, TRUE);
  } else if (!enabled && !disabled) {
    HTMLayoutSetElementState(element.get(), STATE_DISABLED, 0, TRUE);
  }
}

bool PrepareEditContextMenu(HELEMENT edit, HELEMENT menu) {
  UINT type = CTL_NO;
  HTMLayoutControlGetType(edit, &type);
  if (type != CTL_EDIT && type != CTL_TEXTAREA) return false;
  const bool undo = CallEditMethod(edit, "undo", false);
  const bool copy = CallEditMethod(edit, "copy", false);
  const bool cut = CallEditMethod(edit, "cut", false);
  const bool paste = CallEditMethod(edit, "paste", false);
  const bool selectAll = CallEditMethod(edit, "selectAll", false);
  // Both ways of marking an item are covered. Delete takes its answer from cut and paste_and_go
  // from paste, as neither is asked of the edit itself. A selector that matches nothing is
  // skipped.
  const struct {
    const char* selector;
    bool enabled;
  } rows[] = {
      {"[kz_command='undo']", undo},
      {"[kz_command='copy']", copy},
      {"[kz_command='cut']", cut},
      {"[kz_command='paste']", paste},
      {"[kz_command='paste_and_go']", paste},
      {"[kz_command='delete']", cut},
      {"[kz_command='select_all']", selectAll},
      {"[kz-listen~='unableTextUndo']", undo},
      {"[kz-listen~='unableTextCopy']", copy},
      {"[kz-listen~='unableTextCut']", cut},
      {"[kz-listen~='unableTextPaste']", paste},
      {"[kz-listen~='unableTextDelete']", cut},
      {"[kz-listen~='unableTextSelectAll']", selectAll},
  };
  for (const auto& row : rows) EnableElementBySelector(menu, row.selector, row.enabled);
  return true;
}

bool RunEditMenuItem(HELEMENT edit, HELEMENT item) {
  static const struct {
    const wchar_t* command;
    const wchar_t* click;
    const char* method;  // null: delete the selection
  } kActions[] = {
      {L"undo", L"text.undo", "undo"},       {L"copy", L"text.copy", "copy"},
      {L"cut", L"text.cut", "cut"},          {L"paste", L"text.paste", "paste"},
      {L"delete", L"text.delete", nullptr},  {L"select_all", L"text.selectAll", "selectAll"},
  };
  std::wstring value;
  // kz_command wins over kz-click: when it is present but not in the table, kz-click is not tried.
  const bool byCommand = TextOf(item, "kz_command", &value);
  if (!byCommand && !TextOf(item, "kz-click", &value)) return false;
  for (const auto& action : kActions) {
    if (value != (byCommand ? action.command : action.click)) continue;
    if (action.method != nullptr) {
      // The edit's answer is ignored: true below means that the item was recognised, not that the
      // text changed.
      CallEditMethod(edit, action.method, true);
    } else {
      DeleteSelection(edit);
    }
    return true;
  }
  // A kz_command such as paste_and_go, which has no row in kActions, ends here and is left to the
  // caller.
  return false;
}
