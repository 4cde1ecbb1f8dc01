/*
 * Runs a page inside a window: it loads the document and its resources through the host's
 * callback, styles and lays them out, paints them into a canvas and turns window messages into
 * events for the host's handlers. Changes go through Invalidate, which marks what is stale and
 * posts one refresh message; the refresh lays out, paints and presents, while hit tests and
 * location queries lay out on demand. Text fields are native child windows, placed after layout
 * and cut to their visible parts after painting. Host callbacks may detach the view, hence the
 * Guard objects, the dead_ checks and the counted element pointers.
 */
#include "platform/kzui/view.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/kzui/ascii.h"
#include "platform/kzui/controls.h"
#include "platform/kzui/html_parser.h"
#include "platform/kzui/layout.h"
#include "platform/kzui/uncovered_parts.h"
#include "platform/kzui/url.h"

namespace kzui {

namespace {

// Window properties tie handles to objects: the first two sit on the page's window, the view and
// the mark left when it was detached, and the last two on a native edit, its element and the
// window procedure it had before.
const wchar_t kViewProp[] = L"KzUI.View";
const wchar_t kTornDownProp[] = L"KzUI.TornDown";
const wchar_t kEditElementProp[] = L"KzUI.Element";
const wchar_t kEditProcProp[] = L"KzUI.EditProc";

// An element counts as inside itself; a null element is inside nothing.
bool IsInside(const Element* e, const Element* ancestor) {
  for (; e; e = e->parent())
    if (e == ancestor) return true;
  return false;
}

bool Scrolls(const ComputedStyle& s) { return s.overflow_y == Overflow::Auto || s.overflow_y == Overflow::Scroll; }

// The word may stand anywhere in the attribute and in any case, so "Alternate StyleSheet" counts
// too.
bool IsStyleSheetLink(const Element* e) {
  const std::wstring* rel = e->FindAttribute("rel");
  if (!rel) return false;
  std::wstring r = *rel;
  for (wchar_t& c : r) c = AsciiLower(c);
  return r.find(L"stylesheet") != std::wstring::npos;
}

// Alpha is dropped and the byte order turned round, as a COLORREF keeps red in the lowest byte:
// 0xFF102030 becomes 0x00302010.
COLORREF ToColorRef(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Registers, once, the class of the engine's native edits: the system's edit class under its own name, for
// this module only (windows it creates with the module's instance find it before the system's), less
// CS_PARENTDC. With that style an edit paints with its parent's clipping, across any window region that cuts
// it where the page covers it. Hosts still find the edits by the class name. Should it fail, the edits are
// the system's own.
void RegisterEditClass() {
  // The static's initializer runs on the first call; its outcome stands for the life of the
  // module, so a failed registration is not tried again.
  static bool registered = [] {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (!GetClassInfoExW(nullptr, L"EDIT", &wc)) return false;
    wc.style &= ~(CS_PARENTDC | CS_GLOBALCLASS);
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = L"EDIT";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// A new region of the disjoint rectangles, owned by the caller; null when it cannot be made.
HRGN RegionOf(const std::vector<RECT>& parts) {
  // One buffer holds the header and, right behind it, the rectangles, as ExtCreateRegion expects.
  // The list must not be empty, since its first entry starts the bounding box.
  std::vector<BYTE> data(sizeof(RGNDATAHEADER) + parts.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(parts.size());
  header->nRgnSize = static_cast<DWORD>(parts.size() * sizeof(RECT));
  header->rcBound = parts[0];
  for (const RECT& r : parts) UnionRect(&header->rcBound, &header->rcBound, &r);
  std::copy(parts.begin(), parts.end(), reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER)));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
}

// Searches depth first, so the result is the first match in document order. The start element
// itself is not tested.
Element* FirstMatch(Element* start, const std::vector<Selector>& group) {
  for (Element* c : start->children()) {
    if (c->is_text()) continue;
    if (MatchesAny(group, c)) return c;
    if (Element* found = FirstMatch(c, group)) return found;
  }
  return nullptr;
}

// Swaps a counted element pointer, keeping one reference to the new value.
void SetRef(Element** slot, Element* value) {
  // The new value is counted before the old one is released, because the release may free the old
  // element and with it the last hold on the new one.
  if (*slot == value) return;
  if (value) value->AddRef();
  if (*slot) (*slot)->Release();
  *slot = value;
}

// Sits in front of a native edit's own procedure. The view sees a message first through
// EditMessage and may consume it; otherwise the edit handles it, and messages that can change its
// look ask for a new picture of the page.
LRESULT CALLBACK EditSubclassProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  Element* e = static_cast<Element*>(GetPropW(edit, kEditElementProp));
  WNDPROC old = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditProcProp));
  if (!old) return DefWindowProcW(edit, msg, wParam, lParam);
  // The last message a window gets: the former procedure is restored, the properties go, and the
  // element reference that CreateEdit took for the window is given back.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(edit, kEditElementProp);
    RemovePropW(edit, kEditProcProp);
    if (e) {
      // ReleaseSubtree clears the pointer before it destroys the window, and the element may have
      // a newer edit by now, so it is reset only when it still names this one.
      if (e->control() && e->control()->edit == edit) e->control()->edit = nullptr;
      e->Release();
    }
    return CallWindowProcW(old, edit, msg, wParam, lParam);
  }
  View* v = View::FromHwnd(GetParent(edit));
  if (v && e && !v->dead()) {
    // The guard ends with this block, and a view detached by a handler is deleted right there; v
    // must not be used below it.
    View::Guard guard(v);
    LRESULT result = 0;
    if (v->EditMessage(e, edit, msg, wParam, lParam, &result)) return result;
    if (!IsWindow(edit)) return 0;  // a handler tore the page down
  }
  LRESULT result = CallWindowProcW(old, edit, msg, wParam, lParam);
  switch (msg) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MOUSEMOVE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case EM_SETSEL: case WM_SETTEXT: case WM_PASTE: case WM_CUT: case WM_UNDO:
    case WM_CLEAR: case WM_VSCROLL: case WM_MOUSEWHEEL: case EM_REPLACESEL: case WM_IME_COMPOSITION: {
      // Without the button held, a move over the field selects nothing, so it costs no repaint.
      if (msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) break;
      // Looked up afresh, as the edit's own handling may have notified the host and lost the view.
      View* after = View::FromHwnd(GetParent(edit));
      if (after && !after->dead()) after->Invalidate(false);
      break;
    }
    default:
      break;
  }
  return result;
}

}  // namespace

// The system gives the same number for the same name, so it is asked for once and kept.
UINT RefreshMessage() {
  static UINT message = RegisterWindowMessageW(L"KzUI.Refresh");
  return message;
}

// Guards nest. While one exists, Detach marks the view dead but leaves the memory, so a method can
// still read dead_ after calling the host.
View::Guard::Guard(View* view) : v(view) { ++v->busy_; }

View::Guard::~Guard() {
  // The outermost guard deletes a view that was detached meanwhile; a method must not touch
  // members after its guard has gone.
  if (--v->busy_ == 0 && v->dead_) delete v;
}

View::View(HWND hwnd) : hwnd_(hwnd) {}

// Only the brush is left to free here: the view is deleted after Detach has run ReleaseState,
// which lets go of the document.
View::~View() {
  if (edit_brush_) DeleteObject(edit_brush_);
}

View* View::FromHwnd(HWND hwnd) { return hwnd ? static_cast<View*>(GetPropW(hwnd, kViewProp)) : nullptr; }

// Detach leaves a mark that bars the handle from getting a view again; taking it off opens the
// handle to a later Attach.
void View::Forget(HWND hwnd) {
  Detach(hwnd);
  RemovePropW(hwnd, kTornDownProp);
}

// Returns the view the window already has, or makes one. Null for a handle that is no window or
// that was detached and not forgotten.
View* View::Attach(HWND hwnd) {
  View* v = FromHwnd(hwnd);
  if (v) return v;
  if (!IsWindow(hwnd) || GetPropW(hwnd, kTornDownProp)) return nullptr;
  v = new View(hwnd);
  SetPropW(hwnd, kViewProp, v);
  return v;
}

// The property goes first, so messages sent while the edits are destroyed find no view. The view
// is deleted at once only when no guard is open; otherwise the last guard does it.
void View::Detach(HWND hwnd) {
  View* v = FromHwnd(hwnd);
  if (!v) return;
  RemovePropW(hwnd, kViewProp);
  SetPropW(hwnd, kTornDownProp, reinterpret_cast<HANDLE>(1));
  v->ReleaseState();
  v->dead_ = true;
  if (v->busy_ == 0) delete v;
}

void View::ReleaseState() {
  // Callback and handlers go before the document, so that taking it down no longer calls the host.
  notify_ = nullptr;
  notify_param_ = nullptr;
  handlers_.clear();
  DropDocument();
  sheets_.clear();
  images_.clear();
  hits_.clear();
}

void View::SetCallback(LPHTMLAYOUT_NOTIFY cb, LPVOID param) {
  notify_ = cb;
  notify_param_ = param;
}

// Procedure and tag together identify a handler. Attaching the same pair again just replaces its
// mask, so it is not called twice for one event.
HLDOM_RESULT View::AttachHandler(LPELEMENT_EVENT_PROC proc, LPVOID tag, UINT mask) {
  if (!proc) return HLDOM_INVALID_PARAMETER;
  for (Handler& h : handlers_) {
    if (h.proc == proc && h.tag == tag) {
      h.mask = mask;
      return HLDOM_OK;
    }
  }
  handlers_.push_back(Handler{proc, tag, mask});
  return HLDOM_OK;
}

// May be called from within a handler: Dispatch walks a copy of the list and skips entries no
// longer found here.
HLDOM_RESULT View::DetachHandler(LPELEMENT_EVENT_PROC proc, LPVOID tag) {
  for (size_t i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i].proc == proc && handlers_[i].tag == tag) {
      handlers_.erase(handlers_.begin() + i);
      return HLDOM_OK;
    }
  }
  return HLDOM_INVALID_PARAMETER;
}

std::wstring View::Resolve(const std::wstring& ref) const { return CombineUrl(base_, ref); }

// Null both for an address that was not requested and for one whose data has not come.
const Image* View::ImageAt(const std::wstring& uri) const {
  auto it = images_.find(uri);
  return it == images_.end() || !it->second ? nullptr : it->second->Get();
}

const Image* View::ImageOf(const Element* e) const {
  const std::wstring* src = e->FindAttribute("src");
  return src ? ImageAt(Resolve(*src)) : nullptr;
}

// ---- Loading ----

bool View::Request(const std::wstring& uri, UINT type, Element* principal, std::string* data) {
  // The exchange is synchronous: the host answers by calling DataReady from within this callback.
  // The request lives on this stack frame and is listed by address until the callback returns.
  // Callers hold a Guard, as the list is still used when the host has detached the view.
  if (!notify_ || dead_) return false;
  PendingRequest request;
  request.uri = uri;
  requests_.push_back(&request);
  HL_NMHDR_LOAD_DATA nm = {{HLN_LOAD_DATA, hwnd_}, request.uri.c_str(), type, principal};
  notify_(HLN_LOAD_DATA, &nm, notify_param_);
  requests_.erase(std::find(requests_.begin(), requests_.end(), &request));
  // An unanswered request simply fails; for an image the data may still come later, through
  // DataReady.
  if (dead_ || !request.answered) return false;
  // Asked again, since the first callback may have removed or replaced the callback itself.
  if (notify_) {
    HL_NMHDR_DATA_LOADED loaded = {{HLN_DATA_LOADED, hwnd_}, request.uri.c_str(),
                                   reinterpret_cast<const BYTE*>(request.data.data()),
                                   static_cast<DWORD>(request.data.size()), type};
    notify_(HLN_DATA_LOADED, &loaded, notify_param_);
  }
  *data = std::move(request.data);
  // The second notification can detach the view as well, so the data counts only for a view that
  // is still alive.
  return !dead_;
}

BOOL View::DataReady(const wchar_t* uri, const BYTE* data, DWORD length) {
  if (dead_ || !uri) return FALSE;
  // Newest first: a callback can start further requests, and the answer belongs to the innermost
  // one for that address.
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if ((*it)->uri == uri) {
      (*it)->data.assign(data ? reinterpret_cast<const char*>(data) : "", data ? length : 0);
      (*it)->answered = true;
      return TRUE;
    }
  }
  // With no open request, the data can be for an image that was asked for earlier. Its entry
  // exists even without data, so an address that is not in the map is refused.
  auto known = images_.find(uri);
  if (known != images_.end()) {
    std::string bytes(data ? reinterpret_cast<const char*>(data) : "", data ? length : 0);
    known->second.reset(new PendingImage(std::move(bytes)));
    if (IsWindowVisible(hwnd_)) known->second->Prefetch();
    // No new styles are needed, but the image's size may move the layout.
    Invalidate(false);
    return TRUE;
  }
  return FALSE;
}

void View::LoadImageResource(const std::wstring& uri, Element* principal) {
  // An address is requested once per document, however many elements name it, and also when the
  // first request went unanswered.
  if (uri.empty() || images_.count(uri)) return;
  // The empty entry stands before the request, so a nested load does not ask again and a late
  // answer in DataReady finds its place.
  images_[uri] = nullptr;
  std::string data;
  // Small images are decoded when first laid out or painted (most of a package's belong to screens not shown
  // yet), large ones ahead while the page loads on, once the window is visible (PrefetchImages).
  if (Request(uri, HLRT_DATA_IMAGE, principal, &data) && !dead_) {
    images_[uri].reset(new PendingImage(std::move(data)));
    if (IsWindowVisible(hwnd_)) images_[uri]->Prefetch();
  }
}

// Called when the window appears, for images that were loaded while it was hidden; entries still
// without data are passed over.
void View::PrefetchImages() {
  for (auto& image : images_) {
    if (image.second) image.second->Prefetch();
  }
}

// Looks just at the background properties of the sheet's own rules. Imported sheets have gone
// through their own LoadStyleSheet by then.
void View::LoadSheetImages(const StyleSheet& sheet, int depth) {
  for (const Rule& r : sheet.rules) {
    for (const Declaration& d : *r.declarations) {
      if (d.property != "background" && d.property != "background-image") continue;
      for (const std::wstring& uri : UrlsOf(d.value)) LoadImageResource(uri, nullptr);
      if (dead_) return;
    }
  }
}

void View::LoadStyleSheet(const std::wstring& text, const std::wstring& uri, int depth,
                          std::shared_ptr<StyleSheet>* out) {
  auto sheet = std::make_shared<StyleSheet>();
  ParseStyleSheet(text, uri, &CombineUrl, sheet.get());
  for (const std::wstring& import : sheet->imports) {
    // The top sheet has depth 0, so those at depths 0 to 7 load their imports and one at depth 8
    // does not. This ends sheets that import each other.
    if (depth >= 8 || dead_) break;
    std::string data;
    // An import without an answer is left out and the rest go on.
    if (!Request(import, HLRT_DATA_STYLE, nullptr, &data)) continue;
    std::shared_ptr<StyleSheet> child;
    LoadStyleSheet(Utf8ToWide(data.data(), data.size()), import, depth + 1, &child);
    sheet->imported.push_back(child);
  }
  if (!dead_) LoadSheetImages(*sheet, depth);
  *out = sheet;
}

// Makes the element's control state, then fetches what it refers to. Each request can end in a
// detached view, which is why dead_ is asked again between children.
void View::LoadResources(Element* e, bool recurse) {
  if (e->is_text() || dead_) return;
  InitControl(e);
  const std::string& tag = e->tag();
  if (tag == "link" && IsStyleSheetLink(e)) {
    if (const std::wstring* href = e->FindAttribute("href")) {
      std::wstring uri = Resolve(*href);
      std::string data;
      if (Request(uri, HLRT_DATA_STYLE, e, &data)) {
        std::shared_ptr<StyleSheet> sheet;
        LoadStyleSheet(Utf8ToWide(data.data(), data.size()), uri, 0, &sheet);
        // Sheets are added in the order in which their elements are visited, and the cascade gets
        // them in that order.
        sheets_.push_back(sheet);
      }
    }
  } else if (tag == "style") {
    std::shared_ptr<StyleSheet> sheet;
    // An inline sheet has no address of its own, so its references resolve against the document's
    // base.
    LoadStyleSheet(e->InnerText(), base_, 0, &sheet);
    sheets_.push_back(sheet);
  } else if (tag == "img") {
    if (const std::wstring* src = e->FindAttribute("src")) LoadImageResource(Resolve(*src), e);
  } else if (tag == "script") {
    if (const std::wstring* src = e->FindAttribute("src")) {
      // The host is asked for the script, but the data is dropped here: nothing runs it.
      std::string ignored;
      Request(Resolve(*src), HLRT_DATA_SCRIPT, e, &ignored);
    }
  }
  if (const std::wstring* style = e->FindAttribute("style")) {
    // Parsing the attribute is worth it only when it names an address; most style attributes hold
    // none, and the cascade reads them anyway.
    if (style->find(L"url(") != std::wstring::npos) {
      std::vector<Declaration> decls;
      ParseDeclarations(*style, base_, &CombineUrl, &decls);
      for (const Declaration& d : decls)
        for (const std::wstring& uri : UrlsOf(d.value)) LoadImageResource(uri, e);
    }
  }
  // AdoptSubtree passes false, because it goes through the elements of its list itself.
  if (!recurse) return;
  for (Element* c : e->children()) {
    if (dead_) return;
    LoadResources(c, true);
  }
}

// Takes down everything that points into the tree before the tree itself: the counted pointers,
// then the edits and at last the root.
void View::DropDocument() {
  if (popup_) popup_->set_own_state(popup_->own_state() & ~STATE_POPUP);
  SetRef(&popup_, nullptr);
  SetRef(&popup_owner_, nullptr);
  SetRef(&hover_, nullptr);
  SetRef(&pressed_, nullptr);
  SetRef(&down_target_, nullptr);
  if (root_) {
    ReleaseSubtree(root_);
    // The host may still hold references to elements; without a view they fail the view test in
    // Location instead of reaching this object.
    root_->set_view(nullptr);
    root_->Release();
    root_ = nullptr;
  }
}

// Takes over the caller's reference to the root, which DropDocument releases later, so none is
// added here.
void View::SetDocument(Element* root) {
  DropDocument();
  root_ = root;
  if (root_) root_->set_view(this);
  // Hit items hold plain element pointers, and those of the old document are no longer valid.
  hits_.clear();
}

// Loads in a fixed order: the tree, then the base that references resolve against, then the
// resources, and the cascade once the sheets are there. FALSE when the host detached the view on
// the way; null html gives an empty text.
BOOL View::LoadHtml(const BYTE* html, UINT length, const wchar_t* base) {
  if (dead_) return FALSE;
  Guard guard(this);
  std::wstring text = Utf8ToWide(reinterpret_cast<const char*>(html), html ? length : 0);
  SetDocument(ParseDocument(text));
  // Must stand before LoadResources, which resolves the addresses against it.
  base_ = base ? base : L"";
  sheets_.clear();
  images_.clear();
  LoadResources(root_, true);
  if (dead_) return FALSE;
  cascade_.SetSheets(sheets_, base_, &CombineUrl);
  Invalidate(true);
  if (notify_) {
    HL_NMHDR nm = {HLN_DOCUMENT_COMPLETE, hwnd_};
    notify_(HLN_DOCUMENT_COMPLETE, &nm, notify_param_);
  }
  return dead_ ? FALSE : TRUE;
}

// Fetches what newly inserted elements need. The cascade is rebuilt only when one of them brought
// a sheet, while styles are resolved again in any case.
void View::AdoptSubtree(const std::vector<Element*>& added) {
  Guard guard(this);
  size_t sheets_before = sheets_.size();
  for (Element* e : added) {
    if (dead_) return;
    LoadResources(e, false);
  }
  if (sheets_.size() != sheets_before) cascade_.SetSheets(sheets_, base_, &CombineUrl);
  Invalidate(true);
}

void View::ReleaseSubtree(Element* e) {
  // The hover chain and the pressed look go with the element, or the ancestors that stay would keep them.
  if (e == hover_) {
    // Walks up through the parents, so the element must still be linked into the tree when this is
    // called.
    for (Element* a = hover_; a; a = a->parent()) a->set_own_state(a->own_state() & ~STATE_HOVER);
    SetRef(&hover_, nullptr);
  }
  if (e == pressed_) {
    e->set_own_state(e->own_state() & ~STATE_ACTIVE);
    SetRef(&pressed_, nullptr);
  }
  if (e == popup_) {
    e->set_own_state(e->own_state() & ~STATE_POPUP);
    SetRef(&popup_, nullptr);
    SetRef(&popup_owner_, nullptr);
  }
  // A menu cannot stay open without the element it was opened for: Click reports the choice
  // against that owner.
  if (e == popup_owner_) ClosePopup();
  if (ControlState* st = e->control()) {
    if (st->edit) {
      HWND edit = st->edit;
      // What the user typed lives in the window. It is taken over before the window goes, and
      // CreateEdit fills a new edit from it.
      st->text = st->Text();
      // Cleared before the window is destroyed, so messages sent during its end find an element
      // without an edit.
      st->edit = nullptr;
      DestroyWindow(edit);
    }
  }
  for (Element* c : e->children()) ReleaseSubtree(c);
}

// ---- Layout and painting ----

void View::Invalidate(bool restyle) {
  // Pass true when an element's state or the sheets changed, since selectors may then match
  // differently; false when styles stand but sizes, text or scroll offsets may not. The work
  // itself waits for the posted message or for the next call that needs a layout.
  if (restyle) style_dirty_ = true;
  layout_dirty_ = true;
  hits_dirty_ = true;
  picture_dirty_ = true;
  // One message is on its way at a time, so a run of changes costs one refresh. When posting fails
  // the flag stays false and the next call tries again.
  if (!refresh_posted_ && !dead_) refresh_posted_ = PostMessageW(hwnd_, RefreshMessage(), 0, 0) != FALSE;
}

// Brings styles and boxes up to date, and returns early when neither they nor the client size
// changed. The order is fixed: styles, boxes, the open popup, then the native edits.
void View::EnsureLayout() {
  if (!root_) return;
  RECT rc = {};
  GetClientRect(hwnd_, &rc);
  if (style_dirty_) {
    cascade_.Resolve(root_);
    style_dirty_ = false;
    layout_dirty_ = true;
  }
  if (!layout_dirty_ && rc.right == layout_w_ && rc.bottom == layout_h_) return;
  LayoutEnv env;
  env.image_of = [this](const Element* e) { return ImageOf(e); };
  Layout layout(env);
  layout.Run(root_, rc.right, rc.bottom);
  if (popup_ && popup_->view() == this) layout.Popup(popup_, popup_pos_.x, popup_pos_.y, rc.right);
  layout_w_ = rc.right;
  layout_h_ = rc.bottom;
  // Cleared before SyncControls, which calls Location and through it this method again; with the
  // flag still set that would not end.
  layout_dirty_ = false;
  hits_dirty_ = true;
  picture_dirty_ = true;
  SyncControls(root_);
}

// Measures without placing boxes for the window. Styles must be resolved first, and if that was
// due, the layout is left marked as stale.
int View::MinWidth() {
  if (!root_) return 0;
  if (style_dirty_) {
    cascade_.Resolve(root_);
    style_dirty_ = false;
    layout_dirty_ = true;
  }
  LayoutEnv env;
  env.image_of = [this](const Element* e) { return ImageOf(e); };
  return Layout(env).MinWidth(root_);
}

int View::MinHeight(int width) {
  if (!root_) return 0;
  if (style_dirty_) {
    cascade_.Resolve(root_);
    style_dirty_ = false;
  }
  LayoutEnv env;
  env.image_of = [this](const Element* e) { return ImageOf(e); };
  // This is a real layout run for the given width and writes the elements' boxes. The layout is
  // therefore marked stale below, so that the next EnsureLayout puts back the one for the window.
  int h = Layout(env).Run(root_, width, 0);
  layout_dirty_ = true;
  hits_dirty_ = true;
  return h;
}

// Computes the box of an element as it stands now, laying out first when needed. The high four
// bits of areas choose the box, the low four what it is measured from; other values of the low
// bits leave client coordinates. False for an element of another view, one not laid out or one in
// a hidden branch.
bool View::Location(Element* e, UINT areas, RECT* out) {
  if (!root_ || e->view() != this) return false;
  EnsureLayout();
  const LayoutBox& b = e->box;
  if (!b.laid_out) return false;
  for (const Element* a = e; a; a = a->parent())
    if (a->style.display == Display::None && !(a->own_state() & STATE_POPUP)) return false;
  int scroll = 0;
  // Starts at the parent, because an element's own offset moves its content and not its box.
  for (const Element* a = e->parent(); a; a = a->parent())
    if (Scrolls(a->style)) scroll += a->box.scroll_y;
  RECT r;
  switch (areas & 0xF0) {
    case CONTENT_BOX: r = b.ContentBox(); break;
    case PADDING_BOX: r = b.PaddingBox(); break;
    case MARGIN_BOX:
      r = RECT{b.border_box.left - b.margin[kLeft], b.border_box.top - b.margin[kTop], b.border_box.right + b.margin[kRight],
               b.border_box.bottom + b.margin[kBottom]};
      break;
    default: r = b.border_box; break;
  }
  OffsetRect(&r, 0, -scroll);
  switch (areas & 0x0F) {
    // The border box's corner becomes the origin. With the border box at top 100 and 30 scrolled,
    // a content box at 105 goes to 75 and then, less 70, to 5.
    case SELF_RELATIVE: OffsetRect(&r, -(b.border_box.left), -(b.border_box.top - scroll)); break;
    case CONTAINER_RELATIVE:
      if (e->parent()) {
        RECT p;
        // When the parent has no location, the rectangle stays in client coordinates.
        if (Location(e->parent(), ROOT_RELATIVE | BORDER_BOX, &p)) OffsetRect(&r, -p.left, -p.top);
      }
      break;
    default: break;
  }
  *out = r;
  return true;
}

namespace {

// Where the native window of a text control goes in its content box: a one-line edit is one line high, in
// the middle of the box, as browsers show its text.
RECT EditRect(const Element* e, const RECT& content) {
  if (e->control()->kind != ControlKind::Edit) return content;
  // In a box 40 high with a font 16 high the edit starts 12 below the top. A box lower than the
  // font limits the edit to its own height.
  int h = std::min<int>(content.bottom - content.top, FontCache::Instance().ForStyle(e->style)->height());
  int top = content.top + (content.bottom - content.top - h) / 2;
  return RECT{content.left, top, content.right, top + h};
}

// Sets an edit's font without its own margins: the text begins at the content box's edge, where the page's
// padding puts it.
void SetEditFont(HWND edit, HFONT font) {
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

}  // namespace

// Brings the native edits in line with the fresh layout, going down the tree. It creates, moves,
// enables and hides them, but showing is left to ClipEdits.
void View::SyncControls(Element* e) {
  if (e->is_text()) return;
  ControlState* st = e->control();
  if (st && st->HasText()) {
    RECT content;
    bool shown = Location(e, ROOT_RELATIVE | CONTENT_BOX, &content) && e->style.visible;
    if (shown) {
      content = EditRect(e, content);
      if (!st->edit) CreateEdit(e, content);
      // Creation can fail, so the pointer is asked again.
      if (st->edit) {
        // Moving a child window is a round trip to the window system: done only when needed. ClipEdits
        // shows it, once it knows what of it is in sight.
        if (!EqualRect(&st->placed, &content)) {
          SetWindowPos(st->edit, nullptr, content.left, content.top, content.right - content.left,
                       content.bottom - content.top, SWP_NOZORDER | SWP_NOACTIVATE);
          st->placed = content;
        }
        bool enabled = !e->IsDisabled();
        if ((IsWindowEnabled(st->edit) != FALSE) != enabled) EnableWindow(st->edit, enabled);
        const Font* f = FontCache::Instance().ForStyle(e->style);
        // Compared by handle, as a new style can bring another font; setting it anew each time
        // would make the edit lay out its text again.
        if (reinterpret_cast<HFONT>(SendMessageW(st->edit, WM_GETFONT, 0, 0)) != f->handle())
          SetEditFont(st->edit, f->handle());
      }
    } else if (st->edit) {
      // The window is hidden and not destroyed, so text, selection and undo survive until the
      // element shows again.
      HideEdit(st->edit);
    }
    // The edit stands for the content of a text control, so its children are not visited.
    return;
  }
  // Edits below a box without layout are not reached here; ClipEdits hides an edit that has no hit
  // item.
  if (!e->box.laid_out) return;
  for (Element* c : e->children()) SyncControls(c);
}

void View::HideEdit(HWND edit) {
  if (!IsWindowVisible(edit)) return;
  // Keys must not go on into a field the user cannot see.
  if (GetFocus() == edit) SetFocus(hwnd_);
  ShowWindow(edit, SW_HIDE);
}

// Cuts each edit to what later content leaves of it, and hides it when nothing is left. It needs
// hits_ fresh from the painter and the placed rectangles from SyncControls, so it runs after each
// pass that fills the hit list.
void View::ClipEdits() {
  // The first hit item of each text control: its border box, in painting order among the others.
  std::vector<std::pair<Element*, size_t>> items;
  for (size_t i = 0; i < hits_.size(); ++i) {
    Element* e = hits_[i].element;
    if (e->control() && e->control()->edit && (items.empty() || items.back().first != e)) items.emplace_back(e, i);
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  // Goes through the child windows and not the hit list, so that an edit whose element was not
  // painted is found and hidden too.
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    Element* e = static_cast<Element*>(GetPropW(child, kEditElementProp));
    ControlState* st = e ? e->control() : nullptr;
    // Child windows that are not edits of this page are left alone.
    if (!st || st->edit != child) continue;
    auto item = std::find_if(items.begin(), items.end(), [e](const std::pair<Element*, size_t>& i) { return i.first == e; });
    std::vector<RECT> parts;
    if (item != items.end()) parts = UncoveredParts(hits_, item->second, st->placed, client);
    if (parts.empty()) {
      HideEdit(child);
      continue;
    }
    // A window region counts from the window's own corner, not from the page's.
    for (RECT& r : parts) OffsetRect(&r, -st->placed.left, -st->placed.top);
    RECT whole = {0, 0, st->placed.right - st->placed.left, st->placed.bottom - st->placed.top};
    // From here on an empty list means no region at all, the whole window in sight; the case of
    // nothing in sight has left the loop above.
    if (parts.size() == 1 && EqualRect(&parts[0], &whole)) parts.clear();
    // Setting a region makes the window repaint, so it is compared with the last one first.
    bool same = parts.size() == st->region.size();
    for (size_t k = 0; same && k < parts.size(); ++k) same = EqualRect(&parts[k], &st->region[k]) != FALSE;
    if (!same) {
      HRGN region = parts.empty() ? nullptr : RegionOf(parts);
      // On success the window owns the region.
      if (!SetWindowRgn(child, region, TRUE) && region) DeleteObject(region);
      st->region = parts;
    }
    // Shown after the region is set, so the edit does not appear for a moment over the content
    // that covers it. SW_SHOWNA leaves the activation where it is.
    if (!IsWindowVisible(child)) ShowWindow(child, SW_SHOWNA);
  }
}

void View::CreateEdit(Element* e, const RECT& content) {
  ControlState* st = e->control();
  bool area = st->kind == ControlKind::TextArea;
  // Without WS_VISIBLE: the edit stays hidden until ClipEdits has cut it.
  DWORD style = WS_CHILD | ES_NOHIDESEL |
                (area ? ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL);
  if (e->HasAttribute("readonly")) style |= ES_READONLY;
  const std::wstring* type = e->FindAttribute("type");
  if (type && *type == L"password") style |= ES_PASSWORD;
  std::wstring text = st->text;
  if (area) {
    // Line feeds of the markup become the control's line breaks.
    std::wstring crlf;
    for (wchar_t c : text) {
      // "a\nb" becomes "a\r\nb", while a line feed that already follows a carriage return gets no
      // second one.
      if (c == L'\n' && (crlf.empty() || crlf.back() != L'\r')) crlf += L'\r';
      crlf += c;
    }
    text = crlf;
  }
  RegisterEditClass();
  HWND edit = CreateWindowExW(0, L"EDIT", L"", style, content.left, content.top, content.right - content.left,
                              content.bottom - content.top, hwnd_, nullptr, ModuleInstance(), nullptr);
  // The element stays without an edit, and the next layout pass tries again.
  if (!edit) return;
  // The font goes first, so the text is laid out once, in it; its change notice finds no element yet.
  SetEditFont(edit, FontCache::Instance().ForStyle(e->style)->handle());
  SetWindowTextW(edit, text.c_str());
  st->placed = content;
  // This reference belongs to the window and keeps the element alive for its messages;
  // EditSubclassProc releases it at WM_NCDESTROY.
  e->AddRef();
  SetPropW(edit, kEditElementProp, e);
  // Stored before the procedure is replaced, since EditSubclassProc reads it from its first
  // message on and would fall back to the default procedure without it.
  SetPropW(edit, kEditProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclassProc));
  st->edit = edit;
}

void View::DrawControl(Element* e, const RECT& content) {
  ControlState* st = e->control();
  if (!st) return;
  // Drawn in its place among the page's content also where the window system shows the control itself:
  // where the page covers it, its window is cut away, and the picture must hold what shows through.
  RECT c = EditRect(e, content);
  // The content box is in client coordinates, the canvas of a layered window starts at the
  // window's corner; the paint offsets bridge the two.
  OffsetRect(&c, paint_ox_, paint_oy_);
  if (!st->edit) return;
  int w = c.right - c.left, h = c.bottom - c.top;
  RECT clip;
  // A control scrolled or laid out of sight is not asked to print itself.
  if (w <= 0 || h <= 0 || !IntersectRect(&clip, &c, &canvas_.clip())) return;
  HDC dc = canvas_.dc();
  // GDI may hold drawing calls back in a batch; flushing keeps them in order with drawing that
  // goes straight to the bitmap's pixels.
  GdiFlush();
  int saved = SaveDC(dc);
  // The clip is set while the origin is still the canvas's; after the next call the same numbers
  // would mean a place shifted by the edit's position.
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  SetViewportOrgEx(dc, c.left, c.top, nullptr);
  // WM_PRINT also draws the non-client part: a text area's scroll bar.
  SendMessageW(st->edit, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  RestoreDC(dc, saved);
  GdiFlush();
  // GDI does not keep up the alpha of the pixels it draws, so in a layered window the field would
  // otherwise come out transparent.
  canvas_.MakeOpaque(clip);
  // The scroll bar of a text area, drawn here: the system's non-client painting does not reach this bitmap.
  RECT client = {};
  GetClientRect(st->edit, &client);
  SCROLLINFO si = {sizeof(si), SIF_ALL};
  // A client area narrower than the window shows that a scroll bar takes up the rest.
  if (client.right < w && GetScrollInfo(st->edit, SB_VERT, &si)) {
    RECT track = {c.left + client.right, c.top, c.right, c.bottom};
    canvas_.FillRect(track, 0xFFF0F0F0, 1.0f);
    int range = si.nMax - si.nMin + 1;
    if (range > static_cast<int>(si.nPage) && si.nPage > 0) {
      int height = track.bottom - track.top;
      // For positions 0 to 99, a page of 25 and a track of 200 the thumb is 50 high; at position
      // 75 it starts at 150 * 75 / 75 = 150 and so touches the end. The products are taken in 64
      // bits, and a thumb is at least 12 high to stay visible.
      int thumb = std::max(12, static_cast<int>(static_cast<int64_t>(height) * si.nPage / range));
      int top = track.top + static_cast<int>(static_cast<int64_t>(height - thumb) * (si.nPos - si.nMin) /
                                             std::max(1, range - static_cast<int>(si.nPage)));
      canvas_.FillRect(RECT{track.left + 2, top, track.right - 2, top + thumb}, 0xFFA0A0A0, 1.0f);
    }
  }
  // The caret is no part of what the edit prints, so it is drawn here, one pixel wide and as high
  // as the font.
  if (GetFocus() == st->edit) {
    POINT caret;
    if (GetCaretPos(&caret)) {
      const Font* f = FontCache::Instance().ForStyle(e->style);
      canvas_.FillRect(RECT{c.left + caret.x, c.top + caret.y, c.left + caret.x + 1, c.top + caret.y + f->height()},
                       e->style.color | 0xFF000000, 1.0f);
    }
  }
}

// Makes the whole picture anew in the canvas and, along with it, the hit list. Nothing reaches the
// screen until Present or WM_PAINT copies it.
void View::Paint() {
  EnsureLayout();
  RECT wr = {}, cr = {};
  GetWindowRect(hwnd_, &wr);
  GetClientRect(hwnd_, &cr);
  POINT origin = {0, 0};
  ClientToScreen(hwnd_, &origin);
  bool layered = (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  // The picture of a layered window covers the frame as well, that of a plain one just the client
  // area.
  int w = layered ? wr.right - wr.left : cr.right;
  int h = layered ? wr.bottom - wr.top : cr.bottom;
  if (w <= 0 || h <= 0 || !canvas_.Resize(w, h)) return;
  // How far the client area lies inside the window: with the window at x = 100 and its client area
  // at x = 108, the page is painted 8 to the right.
  paint_ox_ = layered ? origin.x - wr.left : 0;
  paint_oy_ = layered ? origin.y - wr.top : 0;
  // A layered window starts out transparent and shows what lies behind the page; a plain one
  // starts out white.
  canvas_.Clear(layered ? 0u : 0xFFFFFFFFu);
  PaintEnv env;
  env.image = [this](const std::wstring& uri) { return ImageAt(uri); };
  env.image_of = [this](const Element* e) { return ImageOf(e); };
  env.draw_control = [this](Element* e, const RECT& content) { DrawControl(e, content); };
  Painter painter(&canvas_, env, paint_ox_, paint_oy_);
  painter.Paint(root_, popup_, &hits_);
  hits_dirty_ = false;
  picture_dirty_ = false;
  // After the painter, whose hit list tells what covers the edits.
  ClipEdits();
  GdiFlush();
}

void View::Present() {
  if (canvas_.width() <= 0) return;
  bool layered = (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  if (layered) {
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // The window has another size than the picture. It is left out here, since a change of size
    // has asked for a new one.
    if (wr.right - wr.left != canvas_.width() || wr.bottom - wr.top != canvas_.height()) return;
    POINT src = {0, 0};
    SIZE size = {canvas_.width(), canvas_.height()};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Handing over only the pixels that changed saves most of the copy to the window system; after the window
    // appeared or changed size the whole picture goes.
    if (present_all_) canvas_.ForgetShown();
    RECT dirty = canvas_.TakeChangedArea();
    HDC screen = GetDC(nullptr);
    UPDATELAYEREDWINDOWINFO info = {sizeof(info), screen, nullptr, &size, canvas_.dc(),
                                    &src, 0, &blend, ULW_ALPHA, &dirty};
    // A failed update leaves the window's content unknown, so the next one sends the whole
    // picture.
    if (!IsRectEmpty(&dirty)) present_all_ = !UpdateLayeredWindowIndirect(hwnd_, &info);
    ReleaseDC(nullptr, screen);
  } else {
    present_all_ = true;  // should the window become layered again, it holds no picture of ours
    // Clipping the children keeps the copy from painting over the native edits.
    HDC dc = GetDCEx(hwnd_, nullptr, DCX_CACHE | DCX_CLIPCHILDREN);
    BitBlt(dc, 0, 0, canvas_.width(), canvas_.height(), canvas_.dc(), 0, 0, SRCCOPY);
    ReleaseDC(hwnd_, dc);
  }
}

void View::RenderNow() {
  // A hidden window's picture would be made again when it appears (WM_WINDOWPOSCHANGED), for the size it has
  // then; painting it before only fills bitmaps (and the window system's copy) that nobody sees.
  if (dead_ || !IsWindowVisible(hwnd_)) return;
  Paint();
  Present();
}

// ---- Input ----

Element* View::HitTest(POINT pt) {
  if (!root_) return nullptr;
  EnsureLayout();
  // The painter also serves to find hits: without a canvas it draws nothing and just fills the
  // list, so picture_dirty_ stays as it was.
  if (hits_dirty_) {
    PaintEnv env;
    env.image = [this](const std::wstring& uri) { return ImageAt(uri); };
    env.image_of = [this](const Element* e) { return ImageOf(e); };
    Painter painter(nullptr, env, 0, 0);
    painter.Paint(root_, popup_, &hits_);
    hits_dirty_ = false;
    ClipEdits();
  }
  // Backwards, because what was painted last lies on top. A point must be in the item's box and in
  // its clip, so parts scrolled out of a container do not answer.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
    if (PtInRect(&it->rect, pt) && PtInRect(&it->clip, pt)) return it->element;
  // A point on no item belongs to the root; null therefore means that there is no document.
  return root_;
}

// The page's window is usually a child, so its top-level window is compared. GetActiveWindow
// answers for the calling thread, so this is false while another program is in front.
bool View::IsActive() const {
  HWND active = GetActiveWindow();
  return active && active == GetAncestor(hwnd_, GA_ROOT);
}

// A negative state means that the key is down; VK_MENU is the Alt key.
UINT View::KeyState() const {
  return (GetKeyState(VK_CONTROL) < 0 ? CONTROL_KEY_PRESSED : 0) | (GetKeyState(VK_SHIFT) < 0 ? SHIFT_KEY_PRESSED : 0) |
         (GetKeyState(VK_MENU) < 0 ? ALT_KEY_PRESSED : 0);
}

// Calls the handlers for a group of events in the order they were attached, until one returns
// true. That result tells the caller to leave out its own default action.
bool View::Dispatch(UINT group, Element* he, void* params) {
  if (dead_) return false;
  Guard guard(this);
  // Handlers may attach and detach during the calls, which would upset a walk over the list
  // itself. One added meanwhile waits for the next event.
  std::vector<Handler> handlers = handlers_;
  for (const Handler& h : handlers) {
    if (dead_) return false;
    if (!(h.mask & group)) continue;
    bool attached = false;
    // A handler detached by an earlier one must not be called, as its tag may be gone.
    for (const Handler& current : handlers_)
      if (current.proc == h.proc && current.tag == h.tag) attached = true;
    if (!attached) continue;
    if (h.proc(h.tag, he, group, params)) return true;
  }
  return false;
}

bool View::SendBehaviorEvent(UINT code, Element* target, Element* he) {
  if (!target) return false;
  // Held across the calls, because a handler may take either element out of the document. Without
  // a second element the target stands in for it.
  target->AddRef();
  if (he) he->AddRef();
  BEHAVIOR_EVENT_PARAMS params = {code, target, he ? he : target, 0};
  bool handled = Dispatch(HANDLE_BEHAVIOR_EVENT, he ? he : target, &params);
  if (he) he->Release();
  target->Release();
  return handled;
}

bool View::SendKeyEvent(UINT code, Element* target, UINT key, UINT alt) {
  // Keys without an element go to the root.
  if (!target) target = root_;
  if (!target) return false;
  target->AddRef();
  KEY_PARAMS params = {code, target, key, alt};
  bool handled = Dispatch(HANDLE_KEY, target, &params);
  target->Release();
  return handled;
}

void View::SendMouseEvent(UINT cmd, Element* target, POINT pt, UINT buttons, int wheel) {
  // Reset before each return, so a caller that reads it does not see the result of an earlier
  // event.
  mouse_handled_ = false;
  if (!target) return;
  bool any = false;
  // Moves come often, so nothing is prepared when no handler wants the mouse.
  for (const Handler& h : handlers_)
    if (h.mask & HANDLE_MOUSE) any = true;
  if (!any) return;
  target->AddRef();
  MOUSE_PARAMS params = {};
  params.cmd = cmd;
  params.target = target;
  params.pos_document = pt;
  params.pos = POINT{pt.x - target->box.border_box.left, pt.y - target->box.border_box.top};
  params.button_state = buttons;
  params.alt_state = KeyState();
  params.wheel_delta = wheel;
  mouse_handled_ = Dispatch(HANDLE_MOUSE, target, &params);
  target->Release();
}

// Moves the hover state from one chain of ancestors to another and then reports it. States change
// before the events, so handlers see the new one.
void View::SetHover(Element* e) {
  if (e == hover_) return;
  std::vector<Element*> old_chain, new_chain;
  for (Element* a = hover_; a; a = a->parent()) old_chain.push_back(a);
  for (Element* a = e; a; a = a->parent()) new_chain.push_back(a);
  // The old chain is cleared before the new one is set; ancestors that belong to both end up set.
  for (Element* a : old_chain) a->set_own_state(a->own_state() & ~STATE_HOVER);
  for (Element* a : new_chain) a->set_own_state(a->own_state() | STATE_HOVER);
  Element* old = hover_;
  // hover_ may have held the last reference, and the leave event still needs the element.
  if (old) old->AddRef();
  SetRef(&hover_, e);
  Invalidate(true);
  POINT none = {0, 0};
  if (old) {
    SendMouseEvent(MOUSE_LEAVE, old, none, 0);
    old->Release();
  }
  // The caller keeps e alive: the leave handler before this may have removed it from the document.
  if (e && !dead_) SendMouseEvent(MOUSE_ENTER, e, none, 0);
}

// Null takes the pressed look away without a new one.
void View::SetPressed(Element* e) {
  if (pressed_) pressed_->set_own_state(pressed_->own_state() & ~STATE_ACTIVE);
  SetRef(&pressed_, e);
  if (e) e->set_own_state(e->own_state() | STATE_ACTIVE);
  Invalidate(true);
}

// Finds the element whose built-in action a click starts, going outwards from the one hit. Null
// when there is none.
Element* View::BehaviorElementOf(Element* e) {
  for (; e; e = e->parent()) {
    if (e->is_text()) continue;
    ControlKind k = KindOf(e);
    if (k == ControlKind::Button || k == ControlKind::Checkbox || k == ControlKind::Radio) return e;
    // A text control ends the search, so a click into it does not set off a link or label around
    // it.
    if (k == ControlKind::Edit || k == ControlKind::TextArea) return nullptr;
    if (e->tag() == "a" && e->HasAttribute("href")) return e;
    // A label without a control is plain text: the click goes on to what holds it.
    if (k == ControlKind::None && e->tag() == "label" && LabeledControl(e)) return e;
  }
  return nullptr;
}

// With a "for" attribute just the id counts, otherwise the first control inside the label.
Element* View::LabeledControl(Element* label) {
  if (const std::wstring* id = label->FindAttribute("for")) {
    if (!root_ || id->empty()) return nullptr;
    std::vector<Element*> stack = {root_};
    while (!stack.empty()) {
      Element* e = stack.back();
      stack.pop_back();
      const std::wstring* v = e->FindAttribute("id");
      // The first element with the id decides, even when it is no control; the search does not go
      // on to another with the same id.
      if (v && *v == *id) return KindOf(e) != ControlKind::None ? e : nullptr;
      // Pushed in reverse, so that the stack gives the children back in document order.
      for (auto c = e->children().rbegin(); c != e->children().rend(); ++c)
        if (!(*c)->is_text()) stack.push_back(*c);
    }
    return nullptr;
  }
  std::vector<Element*> stack(label->children().rbegin(), label->children().rend());
  while (!stack.empty()) {
    Element* e = stack.back();
    stack.pop_back();
    if (e->is_text()) continue;
    if (KindOf(e) != ControlKind::None) return e;
    stack.insert(stack.end(), e->children().rbegin(), e->children().rend());
  }
  return nullptr;
}

// The search stops at the popup itself, so a click on its border or background chooses nothing.
Element* View::MenuItemOf(Element* e) {
  for (; e && e != popup_; e = e->parent()) {
    if (e->HasAttribute("kz_command") || e->HasAttribute("kz-click") || e->tag() == "li" || e->tag() == "menuitem" ||
        e->tag() == "option" || KindOf(e) == ControlKind::Button)
      return e;
  }
  return nullptr;
}

// Carries out the built-in action of b. A choice in the open popup is reported for the popup's
// owner, a label passes the click on, and the rest change their state and then report it.
void View::Click(Element* b, Element* target) {
  if (popup_ && IsInside(b, popup_)) {
    Element* owner = popup_owner_;
    // ClosePopup drops the view's own reference to the owner. It runs before the event, so the
    // handler finds the menu closed and may open another.
    owner->AddRef();
    ClosePopup();
    SendBehaviorEvent(MENU_ITEM_CLICK, b, owner);
    owner->Release();
    return;
  }
  ControlKind k = KindOf(b);
  if (k == ControlKind::None && b->tag() == "label") {
    // A label acts for its control: a click on the control itself, or the focus for a text control.
    Element* control = LabeledControl(b);
    if (!control || control->IsDisabled()) return;
    ControlKind ck = KindOf(control);
    if (ck == ControlKind::Checkbox || ck == ControlKind::Radio || ck == ControlKind::Button) {
      // Goes one level deep at most, since the control found is not a label.
      Click(control, control);
    } else if (ControlState* st = control->control()) {
      if (st->edit && IsWindowVisible(st->edit) && IsActive()) SetFocus(st->edit);
    }
    return;
  }
  if (k == ControlKind::Checkbox) {
    // Flipped before the event goes out, so a handler reads the new state.
    b->set_own_state(b->own_state() ^ STATE_CHECKED);
    Invalidate(true);
  }
  if (k == ControlKind::Radio) {
    // One of a group by name: the others of the document with that name are cleared.
    const std::wstring* name = b->FindAttribute("name");
    std::vector<Element*> stack = {root_};
    // Without a name there is no group, and just the button itself is set. The order of the walk
    // does not matter here, as the whole document is visited.
    while (name && !stack.empty()) {
      Element* e = stack.back();
      stack.pop_back();
      const std::wstring* n = e->FindAttribute("name");
      if (e != b && n && *n == *name && KindOf(e) == ControlKind::Radio)
        e->set_own_state(e->own_state() & ~STATE_CHECKED);
      for (Element* c : e->children())
        if (!c->is_text()) stack.push_back(c);
    }
    b->set_own_state(b->own_state() | STATE_CHECKED);
    Invalidate(true);
  }
  if (k == ControlKind::Checkbox || k == ControlKind::Radio || k == ControlKind::Button) {
    SendBehaviorEvent(BUTTON_CLICK, b, b);
  } else if (b->tag() == "a") {
    SendBehaviorEvent(HYPERLINK_CLICK, b, b);
  }
}

// Opens the element that the owner's "menu" attribute selects, at a point in client coordinates.
// Nothing happens without a match, or when the owner lies within that menu.
void View::ShowPopup(Element* owner, POINT pt) {
  const std::wstring* selector = owner->FindAttribute("menu");
  if (!selector || !root_) return;
  std::vector<Selector> group;
  if (!ParseSelectorGroup(*selector, &group)) return;
  Element* menu = FirstMatch(root_, group);
  if (!menu || IsInside(owner, menu)) return;
  ClosePopup();
  // Both are held across the request event, in which the host may change or remove them.
  menu->AddRef();
  owner->AddRef();
  SendBehaviorEvent(POPUP_REQUEST, menu, owner);
  // The handler may have loaded another document, so both must still belong to this view before
  // the menu opens.
  if (!dead_ && menu->view() == this && owner->view() == this) {
    SetRef(&popup_, menu);
    SetRef(&popup_owner_, owner);
    popup_pos_ = pt;
    // With this state a menu counts as shown although its style hides it; see Location.
    menu->set_own_state(menu->own_state() | STATE_POPUP);
    Invalidate(true);
  }
  menu->Release();
  owner->Release();
}

void View::ClosePopup() {
  if (!popup_) return;
  popup_->set_own_state(popup_->own_state() & ~STATE_POPUP);
  SetRef(&popup_, nullptr);
  SetRef(&popup_owner_, nullptr);
  Invalidate(true);
}

void View::OnMouseDown(POINT pt, UINT buttons) {
  Guard guard(this);
  Element* target = HitTest(pt);
  if (popup_ && !(target && IsInside(target, popup_))) {
    ClosePopup();
    // With the popup gone, another element may lie under the point, and the click goes on to that
    // one.
    target = HitTest(pt);
  }
  bool in_popup = popup_ && target && IsInside(target, popup_);
  if (!in_popup && buttons == MAIN_MOUSE_BUTTON) {
    // A click on a text control's box beside its native window (above or below a one-line edit) is for it.
    HWND edit = target && target->control() ? target->control()->edit : nullptr;
    // Focus is taken only in the active window, and not when it is already there, which would send
    // focus messages for nothing.
    if (IsActive() && GetFocus() != (edit ? edit : hwnd_)) SetFocus(edit ? edit : hwnd_);
  }
  // Changing the focus sends messages at once, and their handlers may have detached the view.
  if (dead_) return;
  // Kept for OnMouseUp, which reports a click when the button comes up over the same element.
  SetRef(&down_target_, target);
  SendMouseEvent(MOUSE_DOWN, target, pt, buttons);
  // A handler that returned true for the press also suppresses the built-in action, as nothing
  // becomes pressed.
  if (mouse_handled_ || dead_ || buttons != MAIN_MOUSE_BUTTON) return;
  Element* b = in_popup ? MenuItemOf(target) : BehaviorElementOf(target);
  if (!b) return;
  SetPressed(b);
  // With the capture the release arrives here even when the mouse has left the window.
  SetCapture(hwnd_);
}

// Reports the release, then a click, then carries out the built-in action; a handler that returns
// true ends the sequence.
void View::OnMouseUp(POINT pt, UINT buttons) {
  Guard guard(this);
  Element* pressed = pressed_;
  // Emptied before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise run SetPressed(nullptr)
  // and drop the reference that is still needed here.
  pressed_ = nullptr;  // the reference moves here
  if (pressed) {
    pressed->set_own_state(pressed->own_state() & ~STATE_ACTIVE);
    Invalidate(true);
  }
  if (GetCapture() == hwnd_) ReleaseCapture();
  Element* target = HitTest(pt);
  if (target) target->AddRef();
  SendMouseEvent(MOUSE_UP, target, pt, buttons);
  bool handled = mouse_handled_;
  if (!handled && !dead_ && target && target == down_target_) {
    SendMouseEvent(MOUSE_CLICK, target, pt, buttons);
    handled = mouse_handled_;
  }
  // The action may start on any element within the pressed one, unlike the click event above,
  // which needs the very same element. The handlers may have disabled or removed it, so this is
  // asked last.
  if (!handled && !dead_ && pressed && target && IsInside(target, pressed) && !pressed->IsDisabled() &&
      pressed->view() == this)
    Click(pressed, target);
  if (target) target->Release();
  if (pressed) pressed->Release();
  // In a dead view DropDocument has already released this pointer.
  if (!dead_) SetRef(&down_target_, nullptr);
}

void View::OnMouseMove(POINT pt, UINT buttons) {
  Guard guard(this);
  if (!tracking_leave_) {
    // The system reports leaving once per request. WM_MOUSELEAVE clears the flag, and the next
    // move asks again.
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd_, 0};
    tracking_leave_ = TrackMouseEvent(&tme) != FALSE;
  }
  Element* target = HitTest(pt);
  if (!target) return;
  target->AddRef();  // the enter and leave handlers may take it out of the document
  SetHover(target);
  if (!dead_) SendMouseEvent(MOUSE_MOVE, target, pt, buttons);
  target->Release();
}

void View::OnWheel(POINT pt, int delta) {
  Guard guard(this);
  Element* target = HitTest(pt);
  if (!target) return;
  target->AddRef();  // a handler of the wheel event may take it out of the document
  SendMouseEvent(MOUSE_WHEEL, target, pt, 0, delta);
  if (!mouse_handled_ && !dead_) Scroll(target, pt, delta);
  target->Release();
}

// Scrolls the nearest box around the target that can still move. One already at its end passes the
// wheel on to the next scrolling ancestor.
void View::Scroll(Element* target, POINT pt, int delta) {
  if (target && target->control() && target->control()->edit) {
    // A text area under the mouse scrolls itself.
    POINT screen = pt;
    ClientToScreen(hwnd_, &screen);
    // The wheel message carries screen coordinates, so the point is converted back from client
    // ones.
    SendMessageW(target->control()->edit, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(screen.x, screen.y));
    Invalidate(false);
    return;
  }
  for (Element* a = target; a && a->parent(); a = a->parent()) {  // the root never scrolls
    if (a->is_text() || !Scrolls(a->style)) continue;
    RECT pb = a->box.PaddingBox();
    // How much of the content does not fit into the padding box; with nothing left over, the
    // search goes on outwards.
    int range = a->box.content_height - (pb.bottom - pb.top);
    if (range <= 0) continue;
    int before = a->box.scroll_y;
    // One notch of 120 moves 48 pixels, and turning up lowers the offset: from 30 it would reach
    // -18 and is held at 0. The other end is the range.
    a->box.scroll_y = std::min(std::max(0, before - delta * 48 / WHEEL_DELTA), range);
    if (a->box.scroll_y != before) {
      Invalidate(false);
      return;
    }
  }
}

// True means the edit must not get the message, and result is what the sender gets. Handlers are
// asked before the edit, so they can keep a key from it; a view that died in the call also returns
// true.
bool View::EditMessage(Element* e, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_CHAR:
      // The popup closes here and not at WM_KEYDOWN, which just swallows the key: were it closed
      // earlier, this character would reach the field.
      if (popup_ && wParam == VK_ESCAPE) {
        ClosePopup();
        *result = 0;
        return true;
      }
      if (SendKeyEvent(KEY_CHAR, e, static_cast<UINT>(wParam), KeyState())) {
        *result = 0;
        return true;
      }
      return dead_;
    case WM_KEYDOWN:
      if (popup_ && wParam == VK_ESCAPE) {
        *result = 0;
        return true;
      }
      if (SendKeyEvent(KEY_DOWN, e, static_cast<UINT>(wParam), KeyState())) {
        *result = 0;
        return true;
      }
      return dead_;
    case WM_KEYUP:
      if (SendKeyEvent(KEY_UP, e, static_cast<UINT>(wParam), KeyState())) {
        *result = 0;
        return true;
      }
      return dead_;
    case WM_CONTEXTMENU:
      if (e->HasAttribute("menu")) {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Both coordinates are -1 when the menu was called from the keyboard, so it opens at the
        // caret.
        if (pt.x == -1 && pt.y == -1) {
          GetCaretPos(&pt);
          ClientToScreen(edit, &pt);
        }
        ScreenToClient(hwnd_, &pt);
        ShowPopup(e, pt);
        *result = 0;
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // A click into the field closes an open menu and still reaches the edit.
      if (popup_) ClosePopup();
      return false;
    case WM_SETFOCUS:
      e->set_own_state(e->own_state() | STATE_FOCUS);
      Invalidate(true);
      return false;
    case WM_KILLFOCUS:
      e->set_own_state(e->own_state() & ~STATE_FOCUS);
      Invalidate(true);
      return false;
    default:
      return false;
  }
}

LRESULT View::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A registered message has no constant number, so it cannot be a case of the switch.
  if (msg == RefreshMessage()) {
    // Cleared before rendering, so that a change made while painting posts a new message. Nothing
    // is drawn when WM_PAINT has brought the picture up to date meanwhile.
    refresh_posted_ = false;
    if (picture_dirty_ || layout_dirty_ || style_dirty_) RenderNow();
    return 0;
  }
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      bool layered = (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
      if (!layered) {
        Guard guard(this);
        RECT cr;
        GetClientRect(hwnd_, &cr);
        // An unchanged picture of the right size is just copied again, as when the window is
        // uncovered.
        if (picture_dirty_ || layout_dirty_ || style_dirty_ || canvas_.width() != cr.right || canvas_.height() != cr.bottom)
          Paint();
        if (canvas_.width() > 0) BitBlt(dc, 0, 0, canvas_.width(), canvas_.height(), canvas_.dc(), 0, 0, SRCCOPY);
      } else if (picture_dirty_) {
        // A layered window does not get its picture by WM_PAINT but through Present, so a refresh
        // is asked for. BeginPaint and EndPaint still run, or the message would keep coming.
        Invalidate(false);
      }
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims that the background is erased; the picture covers the whole client area, and
      // erasing first would flicker.
      return 1;
    case WM_SIZE:
      present_all_ = true;
      Invalidate(false);
      return 0;
    case WM_SHOWWINDOW:
      present_all_ = true;
      if (wParam) {
        PrefetchImages();
        Invalidate(false);
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if ((wp->flags & SWP_SHOWWINDOW) || !(wp->flags & SWP_NOSIZE)) {
        // What the window last showed no longer fits, so Present must send the whole picture and
        // not just the changes.
        present_all_ = true;
        Invalidate(false);
      }
      // A window that appears shows its current picture at once, not one made for its hidden size.
      if ((wp->flags & SWP_SHOWWINDOW) && root_) {
        PrefetchImages();
        Guard guard(this);
        RenderNow();
      }
      // Goes on to DefWindowProc, which sends WM_SIZE and WM_MOVE from this message.
      break;
    }
    case WM_MOUSEMOVE:
      OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, (wParam & MK_LBUTTON) ? MAIN_MOUSE_BUTTON : 0);
      return 0;
    case WM_LBUTTONDOWN:
    // The system sends this in place of the second press of a double click; treated as a press, it
    // lets fast clicks count one by one.
    case WM_LBUTTONDBLCLK:
      OnMouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, MAIN_MOUSE_BUTTON);
      return 0;
    case WM_LBUTTONUP:
      OnMouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, MAIN_MOUSE_BUTTON);
      return 0;
    case WM_RBUTTONDOWN:
      OnMouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, PROP_MOUSE_BUTTON);
      return 0;
    case WM_RBUTTONUP: {
      Guard guard(this);
      POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The right button reports its release and nothing more: no click event and no built-in
      // action.
      SendMouseEvent(MOUSE_UP, HitTest(pt), pt, PROP_MOUSE_BUTTON);
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      SetHover(nullptr);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Wheel messages carry screen coordinates, the other mouse messages here client ones.
      ScreenToClient(hwnd_, &pt);
      OnWheel(pt, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the release will not come, so the press is called
      // off without a click.
      if (reinterpret_cast<HWND>(lParam) != hwnd_ && pressed_) SetPressed(nullptr);
      return 0;
    case WM_SETCURSOR:
      // Just for the page's own client area; over an edit or the frame the default procedure
      // chooses the cursor.
      if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == hwnd_) {
        Cursor cursor = hover_ ? hover_->style.cursor : Cursor::Auto;
        SetCursor(LoadCursorW(nullptr, cursor == Cursor::Pointer ? IDC_HAND : cursor == Cursor::Text ? IDC_IBEAM : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
      if (popup_ && wParam == VK_ESCAPE) {
        ClosePopup();
        return 0;
      }
      // Keys that arrive here were typed with the focus on the page and not in a field, so they
      // are reported for the root.
      if (SendKeyEvent(KEY_DOWN, root_, static_cast<UINT>(wParam), KeyState())) return 0;
      break;
    case WM_KEYUP:
      if (SendKeyEvent(KEY_UP, root_, static_cast<UINT>(wParam), KeyState())) return 0;
      break;
    case WM_CHAR:
      SendKeyEvent(KEY_CHAR, root_, static_cast<UINT>(wParam), KeyState());
      return 0;
    case WM_COMMAND: {
      HWND control = reinterpret_cast<HWND>(lParam);
      // The handle is null when a menu or accelerator sent the message. An edit still being filled
      // by CreateEdit has no element property yet, so its first text is not reported as a change.
      Element* e = control ? static_cast<Element*>(GetPropW(control, kEditElementProp)) : nullptr;
      if (e && HIWORD(wParam) == EN_CHANGE) {
        Invalidate(false);
        // Text set by the program changes the picture but is not reported as the user's input.
        if (!IsProgrammaticChange()) SendBehaviorEvent(EDIT_VALUE_CHANGED, e, e);
      }
      return 0;
    }
    case WM_CTLCOLOREDIT:
    // Read-only and disabled edits ask for their colours with this message instead of the one
    // above.
    case WM_CTLCOLORSTATIC: {
      Element* e = static_cast<Element*>(GetPropW(reinterpret_cast<HWND>(lParam), kEditElementProp));
      if (!e) break;
      // A fully transparent background becomes white, since a native edit needs a solid colour.
      uint32_t bg = (e->style.background_color >> 24) ? e->style.background_color : 0xFFFFFFFF;
      // The system uses the brush after this returns, so it belongs to the view and stays until an
      // edit with another colour asks.
      if (!edit_brush_ || edit_brush_color_ != bg) {
        if (edit_brush_) DeleteObject(edit_brush_);
        edit_brush_ = CreateSolidBrush(ToColorRef(bg));
        edit_brush_color_ = bg;
      }
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, ToColorRef(bg));
      SetTextColor(dc, ToColorRef(e->style.color));
      return reinterpret_cast<LRESULT>(edit_brush_);
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace kzui
