// The C interface of KzUI.dll, our HTML engine: a window class that renders one HTML document, the calls that
// load it and answer its resource requests, DOM access through counted element handles, and the VALUE type of
// control values and method arguments. Every function uses the stdcall convention and is exported undecorated.
// Everything runs on the thread that owns the window; no call may come from another thread.
//
// What a page can use. HTML: any elements, parsed leniently (UTF-8, entities, unclosed tags); <style>,
// <link rel="stylesheet">, @import, <img>, <script src> (requested, not run). CSS: type, .class, #id,
// [a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v], [a*=v], :hover :active :focus :checked :disabled :enabled :link
// :first-child :last-child :empty :root :popup, :not() of compound selectors, combinators " ", ">", "+", "~",
// !important, style attributes; display none/block/inline/inline-block, position static/relative/absolute
// with left/top/right/bottom, z-index, floats and clear, vertical-align, width/height and their min/max forms,
// box-sizing, margin (auto centres), padding, solid borders, border-radius, background colour/image/repeat/
// position, colour, font family/size/weight/style, text-decoration underline, text-align, line-height,
// white-space, visibility, overflow hidden/auto/scroll (the wheel scrolls), opacity, cursor. Lengths in px,
// %, em, rem, pt. Not drawn: shadows, transitions.
// Controls: see the CTL_* types; a click on a <label> is one on its control (the element its "for" names, else
// the first control inside it), or gives an edit the focus. The canvas of a layered window starts transparent
// (per-pixel alpha through UpdateLayeredWindow), that of any other window white.
#pragma once

#include <windows.h>

// The DLL's exports come from kzui.def (keep it in step with the declarations below).
#ifdef KZUI_BUILDING_DLL
#define HLAPI extern "C"
#else
#define HLAPI extern "C" __declspec(dllimport)
#endif

// An element of a document. Handles are counted: one received from the engine is borrowed and valid while the
// document holds the element; HTMLayout_UseElement keeps it alive (also after its window is gone) until the
// matching HTMLayout_UnuseElement.
typedef void* HELEMENT;
typedef const BYTE* LPCBYTE;

// Result of the DOM calls.
typedef int HLDOM_RESULT;
enum {
  HLDOM_OK = 0,
  HLDOM_INVALID_HWND = 1,
  HLDOM_INVALID_HANDLE = 2,
  HLDOM_PASSIVE_HANDLE = 3,  // the element is not (or no longer) part of a window's document
  HLDOM_INVALID_PARAMETER = 4,
  HLDOM_OPERATION_FAILED = 5,
};

// ---- Host notifications (HTMLayoutSetCallback) ----

// Codes of the notifications; the second argument of the host procedure points to the record named beside it.
enum {
  HLN_LOAD_DATA = 0xA01,          // HL_NMHDR_LOAD_DATA: a resource of the document is needed now
  HLN_DATA_LOADED = 0xA02,        // HL_NMHDR_DATA_LOADED: a resource arrived through HTMLayoutDataReady
  HLN_DOCUMENT_COMPLETE = 0xA03,  // HL_NMHDR: the document is parsed and all its resources were requested
};

// Resource types of a load-data request.
enum {
  HLRT_DATA_HTML = 0,
  HLRT_DATA_IMAGE = 1,
  HLRT_DATA_STYLE = 2,
  HLRT_DATA_CURSOR = 3,
  HLRT_DATA_SCRIPT = 4,
};

// Answers of the host to a load-data request.
enum {
  LOAD_OK = 0,       // go on: the data came through HTMLayoutDataReady, or the resource is missing
  LOAD_DISCARD = 1,  // the resource is not wanted
};

struct HL_NMHDR {
  UINT code;
  HWND hwndFrom;
};

struct HL_NMHDR_LOAD_DATA {
  HL_NMHDR hdr;
  LPCWSTR uri;        // absolute, resolved against the base of the document or of the style sheet
  UINT dataType;      // HLRT_DATA_*
  HELEMENT principal; // the element that refers to it (borrowed), or null for a style-sheet import
};

struct HL_NMHDR_DATA_LOADED {
  HL_NMHDR hdr;
  LPCWSTR uri;
  const BYTE* data;
  DWORD dataSize;
  UINT dataType;
};

// The host's notification procedure: code, the record of that code, the pointer given to HTMLayoutSetCallback.
typedef LRESULT(CALLBACK* LPHTMLAYOUT_NOTIFY)(UINT code, LPVOID notification, LPVOID callbackParam);

// ---- DOM events (HTMLayoutWindowAttachEventHandler) ----

// Event groups of a subscription mask.
enum {
  HANDLE_MOUSE = 0x001,
  HANDLE_KEY = 0x002,
  HANDLE_FOCUS = 0x004,
  HANDLE_SCROLL = 0x008,
  HANDLE_TIMER = 0x010,
  HANDLE_SIZE = 0x020,
  HANDLE_DRAW = 0x040,
  HANDLE_DATA_ARRIVED = 0x080,
  HANDLE_BEHAVIOR_EVENT = 0x100,
  HANDLE_METHOD_CALL = 0x200,
  HANDLE_ALL = 0xFFFF,
};

// Phase flag on an event code: the copy of an event sent on the way down to its target. The engine reports
// every user action exactly once without this flag.
enum { SINKING = 0x8000 };

// Behaviour events (group HANDLE_BEHAVIOR_EVENT, BEHAVIOR_EVENT_PARAMS).
enum {
  BUTTON_CLICK = 0,        // a button or checkbox was clicked; a checkbox has toggled STATE_CHECKED before
  BUTTON_PRESS = 1,
  BUTTON_STATE_CHANGED = 2,
  EDIT_VALUE_CHANGING = 3,
  EDIT_VALUE_CHANGED = 4,  // the user changed an edit's text; the new text is readable already
  SELECT_SELECTION_CHANGED = 5,
  SELECT_STATE_CHANGED = 6,
  // An edit's context menu is about to show: he the edit, target the menu element. An edit's menu is the first
  // element that the CSS selector in its attribute "menu" selects (<input menu="#edit-menu">); it shows as a
  // popup with the state STATE_POPUP (":popup") at the mouse, and its items are the descendants carrying
  // kz_command or kz-click (or <li>). A handler's answer does not stop the menu from showing.
  POPUP_REQUEST = 7,
  POPUP_READY = 8,
  POPUP_DISMISSED = 9,
  MENU_ITEM_ACTIVE = 0xA,
  MENU_ITEM_CLICK = 0xB,   // an enabled menu item was clicked: he the edit, target the item
  HYPERLINK_CLICK = 0x80,  // an <a href> without a behaviour was clicked (the engine never navigates)
};

struct BEHAVIOR_EVENT_PARAMS {
  UINT cmd;         // the event code
  HELEMENT heTarget;
  HELEMENT he;      // the element the event is reported for
  UINT reason;
};

// Key events (group HANDLE_KEY, KEY_PARAMS).
enum {
  KEY_DOWN = 0,  // key_code: a virtual-key code
  KEY_UP = 1,
  KEY_CHAR = 2,  // key_code: the character (13 Enter, 27 Escape), also while an edit has the focus
};

// Modifier state of key and mouse events.
enum {
  CONTROL_KEY_PRESSED = 0x1,
  SHIFT_KEY_PRESSED = 0x2,
  ALT_KEY_PRESSED = 0x4,
};

struct KEY_PARAMS {
  UINT cmd;
  HELEMENT target;  // the focused element, or the root
  UINT key_code;
  UINT alt_state;
};

// Mouse events (group HANDLE_MOUSE, MOUSE_PARAMS).
enum {
  MOUSE_ENTER = 0,
  MOUSE_LEAVE = 1,
  MOUSE_MOVE = 2,
  MOUSE_UP = 3,
  MOUSE_DOWN = 4,
  MOUSE_DCLICK = 5,
  MOUSE_WHEEL = 6,
  MOUSE_CLICK = 7,  // button pressed and released on the same element
};

enum {
  MAIN_MOUSE_BUTTON = 0x1,
  PROP_MOUSE_BUTTON = 0x2,
  MIDDLE_MOUSE_BUTTON = 0x4,
};

struct MOUSE_PARAMS {
  UINT cmd;
  HELEMENT target;     // the element under the mouse
  POINT pos;           // relative to the target's border box
  POINT pos_document;  // relative to the root element
  UINT button_state;
  UINT alt_state;
  int wheel_delta;     // MOUSE_WHEEL: WHEEL_DELTA units, positive away from the user
};

struct FOCUS_PARAMS {
  UINT cmd;  // FOCUS_GOT or FOCUS_LOST
  HELEMENT target;
};
enum { FOCUS_LOST = 0, FOCUS_GOT = 1 };

// The event-handler procedure: the pointer given when attaching, the element the handler is attached to (the
// root for a window handler), the event group and its parameter record. TRUE means the event was consumed.
typedef BOOL(CALLBACK* LPELEMENT_EVENT_PROC)(LPVOID tag, HELEMENT he, UINT evtg, LPVOID prms);

// ---- Element states ----
enum {
  STATE_LINK = 0x00000001,
  STATE_HOVER = 0x00000002,
  STATE_ACTIVE = 0x00000004,
  STATE_FOCUS = 0x00000008,
  STATE_VISITED = 0x00000010,
  STATE_CURRENT = 0x00000020,
  STATE_CHECKED = 0x00000040,
  STATE_DISABLED = 0x00000080,  // also reported for an element with the attribute "disabled"
  STATE_READONLY = 0x00000100,
  STATE_POPUP = 0x00000200,     // a menu element that is showing as a popup
};

// ---- Control types (HTMLayoutControlGetType) ----
enum {
  CTL_NO = 0,        // not a control
  CTL_UNKNOWN = 1,
  CTL_EDIT = 2,      // <input type="text">, <input type="password">, <input> without a type
  CTL_BUTTON = 3,    // type="button", <button>, <input type="button">
  CTL_CHECKBOX = 4,  // type="check", <input type="checkbox">
  CTL_PROGRESS = 5,  // <progress>, type="progress"
  CTL_RADIO = 6,     // type="radio": one checked per name
  CTL_TEXTAREA = 10, // <textarea>
};

// ---- Element locations (HTMLayoutGetElementLocation) ----
enum {
  ROOT_RELATIVE = 0x01,  // relative to the root element: client coordinates
  SELF_RELATIVE = 0x02,
  CONTAINER_RELATIVE = 0x03,
  VIEW_RELATIVE = 0x04,  // relative to the window's client area (the same as ROOT_RELATIVE here)

  CONTENT_BOX = 0x00,
  PADDING_BOX = 0x10,
  BORDER_BOX = 0x20,
  MARGIN_BOX = 0x30,
};

// ---- Update flags (HTMLayoutUpdateElementEx) ----
enum {
  RESET_STYLE_THIS = 0x0020,
  RESET_STYLE_DEEP = 0x0010,
  MEASURE_INPLACE = 0x0001,
  MEASURE_DEEP = 0x0002,
  REDRAW_NOW = 0x8000,
};

// ---- HTMLayoutSetElementHtml placement ----
enum {
  SIH_REPLACE_CONTENT = 0,
  SIH_INSERT_AT_START = 1,
  SIH_APPEND_AFTER_LAST = 2,
};

// ---- VALUE ----
// A tagged value. A string is owned by the VALUE: always ValueClear what was ValueInit-ed.
struct VALUE {
  UINT t;
  UINT u;
  UINT64 d;
};

enum {
  T_UNDEFINED = 0,
  T_NULL = 1,
  T_BOOL = 2,
  T_INT = 3,
  T_FLOAT = 4,
  T_STRING = 5,
};

enum {
  HV_OK = 0,
  HV_BAD_PARAMETER = 1,
  HV_INCOMPATIBLE_TYPE = 2,
};

// ---- Behaviour methods (HTMLayoutCallBehaviorMethod) ----
enum {
  GET_TEXT_VALUE = 1,           // TEXT_VALUE_PARAMS out: the edit's whole text
  SET_TEXT_VALUE = 2,           // TEXT_VALUE_PARAMS in: replaces the whole text (fires no event)
  TEXT_EDIT_GET_SELECTION = 3,  // TEXT_SELECTION_PARAMS out: start <= end <= length, in UTF-16 units
  TEXT_EDIT_SET_SELECTION = 4,  // TEXT_SELECTION_PARAMS in
  XCALL = 255,                  // XCALL_PARAMS: a named method of the element's behaviour
};

struct METHOD_PARAMS {
  UINT methodID;
};

// GET_TEXT_VALUE: the text stays valid until the element changes next. SET_TEXT_VALUE: copied.
struct TEXT_VALUE_PARAMS : METHOD_PARAMS {
  LPCWSTR text;
  UINT length;
};

struct TEXT_SELECTION_PARAMS : METHOD_PARAMS {
  INT selection_start;
  INT selection_end;
};

// Named methods of edits and text areas, each with one T_BOOL argument: false asks whether the action is
// possible now (retval T_BOOL), true performs it (a user action: it fires EDIT_VALUE_CHANGED when the text
// changes). Names: "undo", "copy", "cut", "paste", "selectAll".
struct XCALL_PARAMS : METHOD_PARAMS {
  LPCSTR method_name;
  UINT argc;
  VALUE* argv;
  VALUE retval;  // written on success only; the caller ValueInit-s and ValueClear-s it
};

// ---- Callbacks of the enumerations ----
// Called for each element found; TRUE stops the enumeration.
typedef BOOL(CALLBACK* HTMLayoutElementCallback)(HELEMENT he, LPVOID param);

// ---- Window ----

// The name of the engine's window class, registered with CS_GLOBALCLASS so that an application can superclass
// it: per-window state is found from the window handle, never from the class.
HLAPI LPCWSTR __stdcall HTMLayoutClassNameW();
// The engine's own handling of a message of a window of its class or a superclass: set-up on WM_CREATE and
// tear-down on WM_DESTROY (both idempotent). Sets *pbHandled to TRUE only for messages it consumed, which never
// includes WM_CREATE and WM_DESTROY.
HLAPI LRESULT __stdcall HTMLayoutProcND(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled);
// The host's notification procedure and its pointer; replaces an earlier one.
HLAPI void __stdcall HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY cb, LPVOID cbParam);
// Adds a window-level event handler for the event groups in the mask; the same proc and tag again only
// changes the mask.
HLAPI HLDOM_RESULT __stdcall HTMLayoutWindowAttachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC pep, LPVOID tag,
                                                                UINT subscription);
HLAPI HLDOM_RESULT __stdcall HTMLayoutWindowDetachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC pep, LPVOID tag);

// Loads a document from UTF-8 bytes (copied; length 0 gives an empty document). Synchronous: every resource is
// requested through HLN_LOAD_DATA and HLN_DOCUMENT_COMPLETE is sent before it returns. baseUrl resolves the
// document's relative references ("zzz:///insui/" + "a.png" gives "zzz:///insui/a.png"); a Windows folder path
// stands for its file:// URL.
HLAPI BOOL __stdcall HTMLayoutLoadHtmlEx(HWND hwnd, LPCBYTE html, UINT htmlLength, LPCWSTR baseUrl);
// Answers a load-data request for uri (copied; null data with length 0 is an empty resource). Inside the
// request's notification it answers that request; later, it replaces an image of that uri. TRUE when taken.
HLAPI BOOL __stdcall HTMLayoutDataReady(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataLength);
// The document's minimum width in pixels, independent of the window's size; 0 without a document.
HLAPI INT __stdcall HTMLayoutGetMinWidth(HWND hwnd);
// The document's height when laid out at that width; 0 without a document.
HLAPI INT __stdcall HTMLayoutGetMinHeight(HWND hwnd, INT width);

// ---- DOM ----
HLAPI HLDOM_RESULT __stdcall HTMLayout_UseElement(HELEMENT he);
HLAPI HLDOM_RESULT __stdcall HTMLayout_UnuseElement(HELEMENT he);
// The root element (borrowed), or null with HLDOM_OK when the window has no document.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe);
// The parent (borrowed), or null for the root and for an element taken out of its document.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent_he);
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetChildrenCount(HELEMENT he, UINT* count);
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetNthChild(HELEMENT he, UINT n, HELEMENT* phe);
// The tag name, lower case; valid as long as the element lives.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementType(HELEMENT he, LPCSTR* p_type);
// The window whose document holds the element, or null.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd);

// Calls the callback for each descendant of he (not he itself) that the CSS selector (a group may be given,
// separated by commas) selects, in document order, until it answers TRUE. Elements that are not displayed are
// included.
HLAPI HLDOM_RESULT __stdcall HTMLayoutSelectElements(HELEMENT he, LPCSTR CSS_selectors, HTMLayoutElementCallback callback,
                                                      LPVOID param);
HLAPI HLDOM_RESULT __stdcall HTMLayoutSelectElementsW(HELEMENT he, LPCWSTR CSS_selectors,
                                                       HTMLayoutElementCallback callback, LPVOID param);
// Calls the callback for each descendant of he, in document order, whose tag is tagName (null: any) and, when
// attributeName is given, whose attribute has exactly attributeValue (null: any value). depth 0 searches all
// depths, n only the first n levels below he.
HLAPI HLDOM_RESULT __stdcall HTMLayoutVisitElements(HELEMENT he, LPCSTR tagName, LPCSTR attributeName,
                                                     LPCWSTR attributeValue, HTMLayoutElementCallback callback,
                                                     LPVOID param, DWORD depth);

// The attribute's text (valid until the element changes next), or null when the element has no such
// attribute; an empty attribute gives "". Names compare case-sensitively.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR* p_value);
// Sets the attribute, or removes it when value is null ("" keeps it, empty). Styles follow at once.
HLAPI HLDOM_RESULT __stdcall HTMLayoutSetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR value);
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementState(HELEMENT he, UINT* pstateBits);
// Sets, then clears bits; styles follow at once and, with updateView, the window is redrawn now. Fires no event.
HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementState(HELEMENT he, UINT stateBitsToSet, UINT stateBitsToClear,
                                                       BOOL updateView);
// The element's text content (an edit's current text), valid until the element changes next.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementInnerText16(HELEMENT he, LPCWSTR* p_text);
// Replaces the content with plain text (an edit's text). Fires no event.
HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementInnerText16(HELEMENT he, LPCWSTR text, UINT length);
// Parses a UTF-8 fragment into the element at the given place (SIH_*); with SIH_REPLACE_CONTENT an empty text
// empties the element. New resources are requested at once.
HLAPI HLDOM_RESULT __stdcall HTMLayoutSetElementHtml(HELEMENT he, LPCBYTE html, DWORD htmlLength, UINT where);

// The box of the element in the area asked for (*_RELATIVE | *_BOX). HLDOM_OPERATION_FAILED, with the
// rectangle untouched, when the element is not displayed. Lays out first when anything changed.
HLAPI HLDOM_RESULT __stdcall HTMLayoutGetElementLocation(HELEMENT he, LPRECT p_location, UINT areas);
// Redraws the window (now when renderNow); styles and layout follow every change by themselves.
HLAPI HLDOM_RESULT __stdcall HTMLayoutUpdateElement(HELEMENT he, BOOL renderNow);
HLAPI HLDOM_RESULT __stdcall HTMLayoutUpdateElementEx(HELEMENT he, UINT flags);

HLAPI HLDOM_RESULT __stdcall HTMLayoutControlGetType(HELEMENT he, UINT* pType);
// An edit's or text area's text (T_STRING), a checkbox's state (T_BOOL), a progress value (T_INT).
HLAPI HLDOM_RESULT __stdcall HTMLayoutControlGetValue(HELEMENT he, VALUE* pVal);
// Sets a progress value (integer, clamped to 0..max), an edit's text (string) or a checkbox (bool); the
// caller keeps its VALUE. Fires no event.
HLAPI HLDOM_RESULT __stdcall HTMLayoutControlSetValue(HELEMENT he, const VALUE* pVal);
// A behaviour method (METHOD_PARAMS and the records above). HLDOM_OK on success; on any failure nothing of
// the record is written.
HLAPI HLDOM_RESULT __stdcall HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params);

// ---- VALUE functions ----
HLAPI UINT __stdcall ValueInit(VALUE* pval);
HLAPI UINT __stdcall ValueClear(VALUE* pval);
HLAPI UINT __stdcall ValueCopy(VALUE* pdst, const VALUE* psrc);
HLAPI UINT __stdcall ValueType(const VALUE* pval, UINT* pType, UINT* pUnits);
// Reads T_INT and T_BOOL values.
HLAPI UINT __stdcall ValueIntData(const VALUE* pval, INT* pData);
HLAPI UINT __stdcall ValueIntDataSet(VALUE* pval, INT data, UINT type, UINT units);
// The characters of a T_STRING value, valid until the value changes.
HLAPI UINT __stdcall ValueStringData(const VALUE* pval, LPCWSTR* pChars, UINT* pNumChars);
HLAPI UINT __stdcall ValueStringDataSet(VALUE* pval, LPCWSTR chars, UINT numChars, UINT units);
// Turns any value into its T_STRING form in place (integers in decimal, booleans "true"/"false").
HLAPI UINT __stdcall ValueToString(VALUE* pval);
