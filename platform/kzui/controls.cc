/*
 * Classifies elements as controls and keeps each control's text, checked bit or progress.
 * InitControl asks KindOf, seeds a ControlState from the markup and hands it to the element, which
 * owns it from then on. Text and SetText work on the stored string until a native window exists,
 * then on the window. A counter raised around the engine's own writes lets EN_CHANGE handling tell
 * them from typing.
 */
#include "platform/kzui/controls.h"

#include "platform/kzui/dom.h"
#include "platform/kzui/htmlayout.h"

namespace kzui {

namespace {

// While set, EN_CHANGE of an edit is the engine's own doing and reports nothing.
int g_programmatic_change = 0;

}  // namespace

bool IsProgrammaticChange() { return g_programmatic_change > 0; }

// Type values match case-sensitively. An input with an unlisted type falls back to Edit, while a
// div with the same type is None.
ControlKind KindOf(const Element* e) {
  if (e->is_text()) return ControlKind::None;
  const std::wstring* type = e->FindAttribute("type");
  std::wstring t = type ? *type : L"";
  const std::string& tag = e->tag();
  if (tag == "textarea") return ControlKind::TextArea;
  if (tag == "input") {
    if (t == L"checkbox" || t == L"check") return ControlKind::Checkbox;
    if (t == L"radio") return ControlKind::Radio;
    if (t == L"button" || t == L"submit" || t == L"reset") return ControlKind::Button;
    if (t == L"progress") return ControlKind::Progress;
    return ControlKind::Edit;
  }
  if (tag == "progress" || t == L"progress") return ControlKind::Progress;
  if (t == L"check" || t == L"checkbox") return ControlKind::Checkbox;
  if (t == L"radio") return ControlKind::Radio;
  if (t == L"button" || tag == "button") return ControlKind::Button;
  if (t == L"text" || t == L"edit") return ControlKind::Edit;
  if (t == L"textarea") return ControlKind::TextArea;
  return ControlKind::None;
}

ControlState::~ControlState() {
  // The EDIT may already have gone with its parent window while a handle kept the element alive,
  // hence the IsWindow test.
  if (edit && IsWindow(edit)) DestroyWindow(edit);
}

std::wstring ControlState::Text() const {
  if (!edit) return text;
  int n = GetWindowTextLengthW(edit);
  // The extra character takes the terminator GetWindowTextW writes; the resize below drops it.
  std::wstring out(n + 1, L'\0');
  int got = GetWindowTextW(edit, &out[0], n + 1);
  out.resize(got > 0 ? got : 0);
  return out;
}

void ControlState::SetText(const std::wstring& value) {
  text = value;
  if (edit) {
    // Any EN_CHANGE from SetWindowTextW arrives before the call returns, so holding the count just
    // around it is enough.
    ++g_programmatic_change;
    SetWindowTextW(edit, value.c_str());
    --g_programmatic_change;
  }
}

void InitControl(Element* e) {
  if (e->control()) return;
  ControlKind kind = KindOf(e);
  if (kind == ControlKind::None) return;
  std::unique_ptr<ControlState> state(new ControlState(kind));
  if (kind == ControlKind::Edit) {
    const std::wstring* v = e->FindAttribute("value");
    state->text = v ? *v : e->InnerText();
  } else if (kind == ControlKind::TextArea) {
    state->text = e->InnerText();
    const std::wstring* v = e->FindAttribute("value");
    // Content between the tags wins over the value attribute, the reverse of an Edit.
    if (state->text.empty() && v) state->text = *v;
  } else if (kind == ControlKind::Progress) {
    const std::wstring* v = e->FindAttribute("value");
    const std::wstring* m = e->FindAttribute("max");
    if (m && _wtoi(m->c_str()) > 0) state->progress_max = _wtoi(m->c_str());
    if (v) state->progress = _wtoi(v->c_str());
  }
  if ((kind == ControlKind::Checkbox || kind == ControlKind::Radio) && e->HasAttribute("checked"))
    e->set_own_state(e->own_state() | STATE_CHECKED);
  e->set_control(std::move(state));
}

}  // namespace kzui
