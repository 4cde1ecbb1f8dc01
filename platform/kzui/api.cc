// The exported C interface: argument checks, then the work of the DOM, the view of the element's window or
// the window's view.
#include <windows.h>

#include <cstring>

#include "platform/kzui/controls.h"
#include "platform/kzui/html_parser.h"
#include "platform/kzui/htmlayout.h"
#include "platform/kzui/selector.h"
#include "platform/kzui/view.h"

namespace kzui {

namespace {

// Set by DllMain when the DLL is loaded, before any export can be called; the window class is
// registered under it.
HINSTANCE g_instance = nullptr;
const wchar_t kClassName[] = L"KzUIHTMLayout";

// A handle is the Element pointer itself. The exports test it for null and nothing more, so the
// caller must keep the element alive for as long as it uses the handle.
Element* E(HELEMENT he) { return static_cast<Element*>(he); }

// Window procedure of the class registered in HTMLayoutClassNameW. The messages that attach,
// detach and forget the view are taken first, since they must not depend on finding a live one,
// and still go on to DefWindowProcW. Messages without a usable view, such as those sent before
// WM_CREATE, get the default handling.
LRESULT CALLBACK EngineWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      View::Attach(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_DESTROY:
      View::Detach(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      View::Forget(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
      break;
  }
  View* v = View::FromHwnd(hwnd);
  if (v && !v->dead()) {
    // The guard lasts until WindowProc has returned.
    View::Guard guard(v);
    return v->WindowProc(msg, wParam, lParam);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::wstring Widen(const char* s) {
  return s ? Utf8ToWide(s, std::strlen(s)) : std::wstring();
}

// Descendants of start in document order, each with a reference, selected by the predicate.
template <class Pred>
void Collect(Element* start, DWORD depth, DWORD level, Pred pred, std::vector<Element*>* out) {
  for (Element* c : start->children()) {
    // Text nodes are passed over. An element that does not match is still searched below, so a
    // match can lie under a parent that failed the predicate.
    if (c->is_text()) continue;
    if (pred(c)) {
      c->AddRef();
      out->push_back(c);
    }
    // A depth of 0 sets no limit. With depth 2 the children (level 0) are searched further, as 1 <
    // 2, but the grandchildren (level 1) are not, as 2 < 2 fails; depth 1 gives the children only.
    if (depth == 0 || level + 1 < depth) Collect(c, depth, level + 1, pred, out);
  }
}

// Calls back for each element until the callback answers nonzero. The loop then runs on without
// calling, because every element in found still carries the reference that Collect took and must
// be released. Stopping early also counts as HLDOM_OK.
HLDOM_RESULT Enumerate(std::vector<Element*>& found, HTMLayoutElementCallback callback, LPVOID param) {
  bool stop = false;
  for (Element* e : found) {
    if (!stop && callback(e, param)) stop = true;
    e->Release();
  }
  return HLDOM_OK;
}

HLDOM_RESULT Select(HELEMENT he, const std::wstring& css, HTMLayoutElementCallback callback, LPVOID param) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!callback) return HLDOM_INVALID_PARAMETER;
  std::vector<Selector> group;
  if (!ParseSelectorGroup(css, &group)) return HLDOM_INVALID_PARAMETER;
  std::vector<Element*> found;
  // The matches are gathered before the first callback, so a callback that adds or removes
  // elements does not disturb the walk over the children.
  Collect(E(he), 0, 0, [&](Element* e) { return MatchesAny(group, e); }, &found);
  return Enumerate(found, callback, param);
}

// Tells the view that an element has changed; an element without a view needs no redraw, so
// nothing happens. restyle is passed on to Invalidate.
void AfterChange(Element* e, bool restyle) {
  if (View* v = e->view()) v->Invalidate(restyle);
}

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }

}  // namespace kzui

using namespace kzui;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    // The DLL does nothing when threads start or end, so it turns those notifications off.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HLAPI LPCWSTR __stdcall HTMLayoutClassNameW() {
  // The initializer of the static runs once, on the first call, so asking for the name is what
  // registers the class: a host must call this before it creates a window of the class.
  // CS_GLOBALCLASS lets other modules of the process use the class without passing this DLL's
  // instance.
  static ATOM atom = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &EngineWndProc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return kClassName;
}

// For hosts that keep their own window procedure and pass messages on. Creation and destruction
// are reported as not handled, so the host carries on with its own work for them; a message given
// to a live view is reported as handled whatever the view did with it.
HLAPI LRESULT __stdcall HTMLayoutProcND(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled) {
  if (pbHandled) *pbHandled = FALSE;
  if (!IsWindow(hwnd)) return 0;
  switch (msg) {
    case WM_CREATE:
      View::Attach(hwnd);
      return 0;
    case WM_DESTROY:
      View::Detach(hwnd);
      return 0;
    default: {
      View* v = View::FromHwnd(hwnd);
      if (!v || v->dead()) return 0;
      if (pbHandled) *pbHandled = TRUE;
      View::Guard guard(v);
      return v->WindowProc(msg, wParam, lParam);
    }
  }
}

HLAPI void __stdcall HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY cb, LPVOID cbParam) {
  if (View* v = View::Attach(hwnd)) v->SetCallback(cb, cbParam);
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutWindowAttachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC pep, LPVOID tag,
                                                                UINT subscription) {
  View* v = View::Attach(hwnd);
  return v ? v->AttachHandler(pep, tag, subscription) : HLDOM_INVALID_HWND;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutWindowDetachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC pep, LPVOID tag) {
  View* v = View::FromHwnd(hwnd);
  return v ? v->DetachHandler(pep, tag) : HLDOM_INVALID_HWND;
}

HLAPI BOOL __stdcall HTMLayoutLoadHtmlEx(HWND hwnd, LPCBYTE html, UINT htmlLength, LPCWSTR baseUrl) {
  View* v = View::Attach(hwnd);
  if (!v || v->dead()) return FALSE;
  // A null html counts as an empty document, whatever length came with it.
  return v->LoadHtml(html, html ? htmlLength : 0, baseUrl);
}

HLAPI BOOL __stdcall HTMLayoutDataReady(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataLength) {
  View* v = View::FromHwnd(hwnd);
  return v ? v->DataReady(uri, data, dataLength) : FALSE;
}

HLAPI INT __stdcall HTMLayoutGetMinWidth(HWND hwnd) {
  View* v = View::FromHwnd(hwnd);
  return v ? v->MinWidth() : 0;
}

HLAPI INT __stdcall HTMLayoutGetMinHeight(HWND hwnd, INT width) {
  View* v = View::FromHwnd(hwnd);
  return v ? v->MinHeight(width) : 0;
}

// The functions here that answer an element handle add no reference to it, so a caller that wants
// to keep one takes its reference here and returns it with HTMLayout_UnuseElement.
HLAPI HLDOM_RESULT __stdcall HTMLayout_UseElement(HELEMENT he) {
  if (!he) return HLDOM_INVALID_HANDLE;
  E(he)->AddRef();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayout_UnuseElement(HELEMENT he) {
  if (!he) return HLDOM_INVALID_HANDLE;
  E(he)->Release();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe) {
  if (!phe) return HLDOM_INVALID_PARAMETER;
  *phe = nullptr;
  // *phe is already null at this point, so a window without a view leaves the caller with null and
  // not with an old handle.
  View* v = View::FromHwnd(hwnd);
  if (!v) return HLDOM_INVALID_HWND;
  *phe = v->root();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent_he) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!p_parent_he) return HLDOM_INVALID_PARAMETER;
  *p_parent_he = E(he)->parent();
  return HLDOM_OK;
}

// Counts the same list that HTMLayoutGetNthChild indexes, so 0 to count - 1 are valid there until
// the children change.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetChildrenCount(HELEMENT he, UINT* count) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!count) return HLDOM_INVALID_PARAMETER;
  *count = static_cast<UINT>(E(he)->ElementChildren().size());
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetNthChild(HELEMENT he, UINT n, HELEMENT* phe) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!phe) return HLDOM_INVALID_PARAMETER;
  std::vector<Element*> children = E(he)->ElementChildren();
  if (n >= children.size()) return HLDOM_INVALID_PARAMETER;
  *phe = children[n];
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementType(HELEMENT he, LPCSTR* p_type) {
  if (!he) return HLDOM_INVALID_HANDLE;
  // The answered string is lent: the caller must not free it.
  if (!p_type) return HLDOM_INVALID_PARAMETER;
  *p_type = E(he)->tag().c_str();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!p_hwnd) return HLDOM_INVALID_PARAMETER;
  // An element without a view is no error here: the answer is a null window with HLDOM_OK, where
  // the location and update functions answer HLDOM_PASSIVE_HANDLE.
  View* v = E(he)->view();
  *p_hwnd = v ? v->hwnd() : nullptr;
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSelectElements(HELEMENT he, LPCSTR CSS_selectors, HTMLayoutElementCallback callback,
                                                      LPVOID param) {
  // Tested here because Widen would turn null into an empty selector.
  if (!CSS_selectors) return HLDOM_INVALID_PARAMETER;
  return Select(he, Widen(CSS_selectors), callback, param);
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSelectElementsW(HELEMENT he, LPCWSTR CSS_selectors,
                                                       HTMLayoutElementCallback callback, LPVOID param) {
  if (!CSS_selectors) return HLDOM_INVALID_PARAMETER;
  return Select(he, CSS_selectors, callback, param);
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutVisitElements(HELEMENT he, LPCSTR tagName, LPCSTR attributeName,
                                                     LPCWSTR attributeValue, HTMLayoutElementCallback callback,
                                                     LPVOID param, DWORD depth) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!callback) return HLDOM_INVALID_PARAMETER;
  std::string tag = tagName ? tagName : "";
  // Tags are compared exactly below, so the wanted name is lowered first. tolower is undefined for
  // negative values, hence the cast to unsigned char.
  for (char& c : tag) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string attr = attributeName ? attributeName : "";
  std::vector<Element*> found;
  Collect(E(he), depth, 0,
          [&](Element* e) {
            // A null or empty tag name and "*" accept every tag. With no attribute name the tag
            // alone decides; with a name but a null value it is enough that the attribute is
            // present.
            if (!tag.empty() && tag != "*" && e->tag() != tag) return false;
            if (attr.empty()) return true;
            const std::wstring* v = e->FindAttribute(attr);
            return v && (!attributeValue || *v == attributeValue);
          },
          &found);
  return Enumerate(found, callback, param);
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR* p_value) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!name || !p_value) return HLDOM_INVALID_PARAMETER;
  // A missing attribute gives null with HLDOM_OK, which tells it apart from one that is present
  // but empty. The pointer leads into the element's own attribute, so it must not be used after
  // that attribute is changed or removed.
  const std::wstring* v = E(he)->FindAttribute(name);
  *p_value = v ? v->c_str() : nullptr;
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR value) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!name || !*name) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  // A null value removes the attribute; an empty string sets it to empty.
  if (value) {
    e->SetAttribute(name, value);
  } else {
    e->RemoveAttribute(name);
  }
  ControlState* st = e->control();
  // A control with text keeps that text apart from the attribute, so a new "value" has to be
  // handed to it as well. Removing the attribute leaves the control's text as it is.
  if (st && st->HasText() && std::strcmp(name, "value") == 0 && value) st->SetText(value);
  AfterChange(e, true);
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementState(HELEMENT he, UINT* pstateBits) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!pstateBits) return HLDOM_INVALID_PARAMETER;
  *pstateBits = E(he)->state();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementState(HELEMENT he, UINT stateBitsToSet, UINT stateBitsToClear,
                                                       BOOL updateView) {
  if (!he) return HLDOM_INVALID_HANDLE;
  Element* e = E(he);
  // Clearing comes last, so a bit in both masks ends up clear: own state 1 with 6 to set and 4 to
  // clear gives 3.
  e->set_own_state((e->own_state() | stateBitsToSet) & ~stateBitsToClear);
  AfterChange(e, true);
  if (updateView)
    if (View* v = e->view()) v->RenderNow();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementInnerText16(HELEMENT he, LPCWSTR* p_text) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!p_text) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  // The text is built on each call and kept in the element so that the pointer outlives this
  // function. The next call for the same element replaces it, so a caller that needs the text
  // longer must copy it.
  e->text_cache = e->InnerText();
  *p_text = e->text_cache.c_str();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementInnerText16(HELEMENT he, LPCWSTR text, UINT length) {
  if (!he) return HLDOM_INVALID_HANDLE;
  Element* e = E(he);
  std::wstring value;
  // A length of UINT(-1) means that the text ends at its terminator; a null text stands for an
  // empty one.
  if (text) value.assign(text, length == UINT(-1) ? wcslen(text) : length);
  ControlState* st = e->control();
  if (st && st->HasText()) {
    st->SetText(value);
  } else {
    // The view lets go of the subtree while the children are still attached; after RemoveChildren
    // it could no longer reach them from e.
    if (View* v = e->view()) v->ReleaseSubtree(e);
    e->RemoveChildren();
    if (!value.empty()) {
      Element* node = Element::NewText(value);
      node->style = e->style;
      e->AppendChild(node);
    }
  }
  AfterChange(e, true);
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementHtml(HELEMENT he, LPCBYTE html, DWORD htmlLength, UINT where) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (where > SIH_APPEND_AFTER_LAST) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  View* v = e->view();
  if (where == SIH_REPLACE_CONTENT) {
    if (v) v->ReleaseSubtree(e);
    e->RemoveChildren();
  }
  // A null html gives an empty fragment, so with SIH_REPLACE_CONTENT it just empties the element.
  std::wstring text = Utf8ToWide(reinterpret_cast<const char*>(html), html ? htmlLength : 0);
  std::vector<Element*> added;
  // The position counts text nodes too. Appending to an element with three children inserts at 3;
  // after SIH_REPLACE_CONTENT the list is empty, so the same expression gives 0.
  ParseFragment(text, e, where == SIH_INSERT_AT_START ? 0 : e->children().size(), &added);
  if (v) {
    v->AdoptSubtree(added);
  } else {
    // With no view to adopt the new elements, their controls are set up here.
    for (Element* a : added) InitControl(a);
  }
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementLocation(HELEMENT he, LPRECT p_location, UINT areas) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!p_location) return HLDOM_INVALID_PARAMETER;
  View* v = E(he)->view();
  if (!v) return HLDOM_PASSIVE_HANDLE;
  // Filled locally, so the caller's rectangle keeps its content when the location cannot be given.
  RECT r;
  if (!v->Location(E(he), areas, &r)) return HLDOM_OPERATION_FAILED;
  *p_location = r;
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutUpdateElement(HELEMENT he, BOOL renderNow) {
  if (!he) return HLDOM_INVALID_HANDLE;
  View* v = E(he)->view();
  if (!v) return HLDOM_PASSIVE_HANDLE;
  v->Invalidate(false);
  if (renderNow) v->RenderNow();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutUpdateElementEx(HELEMENT he, UINT flags) {
  if (!he) return HLDOM_INVALID_HANDLE;
  View* v = E(he)->view();
  if (!v) return HLDOM_PASSIVE_HANDLE;
  // The element only serves to find the view, which is invalidated as a whole. One of the four
  // style and measure flags is enough to ask for restyling; other flags leave it at a redraw.
  v->Invalidate((flags & (RESET_STYLE_THIS | RESET_STYLE_DEEP | MEASURE_INPLACE | MEASURE_DEEP)) != 0);
  if (flags & REDRAW_NOW) v->RenderNow();
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutControlGetType(HELEMENT he, UINT* pType) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!pType) return HLDOM_INVALID_PARAMETER;
  switch (KindOf(E(he))) {
    case ControlKind::Edit: *pType = CTL_EDIT; break;
    case ControlKind::TextArea: *pType = CTL_TEXTAREA; break;
    case ControlKind::Button: *pType = CTL_BUTTON; break;
    case ControlKind::Checkbox: *pType = CTL_CHECKBOX; break;
    case ControlKind::Radio: *pType = CTL_RADIO; break;
    case ControlKind::Progress: *pType = CTL_PROGRESS; break;
    default: *pType = CTL_NO; break;
  }
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutControlGetValue(HELEMENT he, VALUE* pVal) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!pVal) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  // Comes before control() so that an element whose control has not been set up yet can still
  // answer.
  InitControl(e);
  ControlState* st = e->control();
  if (!st) return HLDOM_OPERATION_FAILED;
  if (st->HasText()) {
    std::wstring text = st->Text();
    ValueStringDataSet(pVal, text.c_str(), static_cast<UINT>(text.size()), 0);
  } else if (st->kind == ControlKind::Checkbox || st->kind == ControlKind::Radio) {
    // The check mark lives in the element's state bits and not in its ControlState, so it is read
    // from there.
    ValueIntDataSet(pVal, (e->state() & STATE_CHECKED) ? 1 : 0, T_BOOL, 0);
  } else if (st->kind == ControlKind::Progress) {
    ValueIntDataSet(pVal, st->progress, T_INT, 0);
  } else {
    return HLDOM_OPERATION_FAILED;
  }
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutControlSetValue(HELEMENT he, const VALUE* pVal) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!pVal) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  InitControl(e);
  ControlState* st = e->control();
  if (!st) return HLDOM_OPERATION_FAILED;
  INT number = 0;
  if (st->HasText()) {
    // Works on a copy, because ValueToString converts in place and pVal belongs to the caller;
    // ValueClear then frees what the copy holds.
    VALUE text;
    ValueInit(&text);
    ValueCopy(&text, pVal);
    ValueToString(&text);
    LPCWSTR chars = nullptr;
    UINT n = 0;
    ValueStringData(&text, &chars, &n);
    st->SetText(std::wstring(chars ? chars : L"", n));
    ValueClear(&text);
  } else if (ValueIntData(pVal, &number) != HV_OK) {
    // The number is tested before the kind, so a control that has neither text nor a number to set
    // answers HLDOM_INVALID_PARAMETER for a value that is no number and HLDOM_OPERATION_FAILED for
    // one that is.
    return HLDOM_INVALID_PARAMETER;
  } else if (st->kind == ControlKind::Progress) {
    // Held between 0 and progress_max: with a maximum of 100, -5 becomes 0 and 150 becomes 100.
    st->progress = number < 0 ? 0 : number > st->progress_max ? st->progress_max : number;
  } else if (st->kind == ControlKind::Checkbox || st->kind == ControlKind::Radio) {
    e->set_own_state(number ? (e->own_state() | STATE_CHECKED) : (e->own_state() & ~STATE_CHECKED));
  } else {
    return HLDOM_OPERATION_FAILED;
  }
  // Only check boxes and radio buttons change a state bit here, so only they ask for restyling;
  // new text or progress asks for a redraw.
  AfterChange(e, st->kind == ControlKind::Checkbox || st->kind == ControlKind::Radio);
  return HLDOM_OK;
}

HLAPI HLDOM_RESULT __stdcall HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params) {
  if (!he) return HLDOM_INVALID_HANDLE;
  if (!params) return HLDOM_INVALID_PARAMETER;
  Element* e = E(he);
  View* v = e->view();
  if (!v) return HLDOM_PASSIVE_HANDLE;
  // Held across the call, as for window messages.
  View::Guard guard(v);
  return v->CallEditMethod(e, params);
}
