// The engine's state for one window: its document, style sheets and images, the host's notification
// procedure and the window's event handlers, layout and painting, mouse and keyboard input, controls and the
// context-menu popup. Found from the window handle (a window property), so it works for any superclass of the
// engine's class and for any number of windows.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kzui/canvas.h"
#include "platform/kzui/cascade.h"
#include "platform/kzui/dom.h"
#include "platform/kzui/htmlayout.h"
#include "platform/kzui/images.h"
#include "platform/kzui/painter.h"

namespace kzui {

class View {
 public:
  // The view of a window, or null.
  static View* FromHwnd(HWND hwnd);
  // The view of a window, made when it has none.
  static View* Attach(HWND hwnd);
  // Tears the view of the window down: no notification or event reaches the host after this.
  static void Detach(HWND hwnd);
  // The window's last message: nothing of the engine stays on it.
  static void Forget(HWND hwnd);

  HWND hwnd() const { return hwnd_; }
  Element* root() const { return root_; }
  bool dead() const { return dead_; }

  void SetCallback(LPHTMLAYOUT_NOTIFY cb, LPVOID param);
  HLDOM_RESULT AttachHandler(LPELEMENT_EVENT_PROC proc, LPVOID tag, UINT mask);
  HLDOM_RESULT DetachHandler(LPELEMENT_EVENT_PROC proc, LPVOID tag);

  BOOL LoadHtml(const BYTE* html, UINT length, const wchar_t* base);
  BOOL DataReady(const wchar_t* uri, const BYTE* data, DWORD length);
  // Requests the resources of new elements (after SetElementHtml) and makes their controls.
  void AdoptSubtree(const std::vector<Element*>& added);
  // Destroys the native controls of a subtree that leaves the document.
  void ReleaseSubtree(Element* e);

  // Something changed: styles (when restyle), layout and the picture are redone before the next use, and a
  // repaint is posted.
  void Invalidate(bool restyle);
  // Lays out (when anything changed) and paints now; nothing while the window is hidden, whose picture is made
  // when it appears.
  void RenderNow();
  // Makes styles and layout current for the window's size.
  void EnsureLayout();
  int MinWidth();
  int MinHeight(int width);
  // The element's box in client coordinates (ancestors' scrolling applied); false when not displayed.
  bool Location(Element* e, UINT areas, RECT* out);

  // The window procedure of the engine's class.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Messages of an edit control inside the window, before the control itself sees them.
  bool EditMessage(Element* e, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Behaviour events; true when a handler consumed it.
  bool SendBehaviorEvent(UINT code, Element* target, Element* he);
  bool SendKeyEvent(UINT code, Element* target, UINT key, UINT alt);

  // The behaviour methods of edits.
  HLDOM_RESULT CallEditMethod(Element* e, METHOD_PARAMS* params);

  // Keeps a view alive across calls out to the host or the handlers.
  struct Guard {
    explicit Guard(View* v);
    ~Guard();
    View* v;
  };

 private:
  // Lets go of the document and of every element the view holds for the mouse and the popup.
  void DropDocument();
  explicit View(HWND hwnd);
  ~View();

  struct Handler {
    LPELEMENT_EVENT_PROC proc;
    LPVOID tag;
    UINT mask;
  };
  struct PendingRequest {
    std::wstring uri;
    bool answered = false;
    std::string data;
  };

  bool Request(const std::wstring& uri, UINT type, Element* principal, std::string* data);
  void LoadResources(Element* e, bool in_document);
  void LoadStyleSheet(const std::wstring& text, const std::wstring& uri, int depth, std::shared_ptr<StyleSheet>* out);
  void LoadImageResource(const std::wstring& uri, Element* principal);
  // Starts decoding the large images ahead: a window that is never shown (a silent run's) keeps none of their
  // pixels.
  void PrefetchImages();
  void LoadSheetImages(const StyleSheet& sheet, int depth);
  void SetDocument(Element* root);
  void ReleaseState();
  std::wstring Resolve(const std::wstring& ref) const;
  const Image* ImageOf(const Element* e) const;
  const Image* ImageAt(const std::wstring& uri) const;
  void Paint();
  void Present();
  void SyncControls(Element* e);
  void DrawControl(Element* e, const RECT& content);
  // Makes the native edit of e over its content box, hidden until ClipEdits shows it.
  void CreateEdit(Element* e, const RECT& content);
  // Shows each native edit where the page, as the hit items have it, leaves it in sight (a window region
  // for a partly covered one) and hides the others, so that it takes no clicks and keeps no focus where
  // content of the page lies over it. Run whenever the hit items are made anew.
  void ClipEdits();
  void HideEdit(HWND edit);

  Element* HitTest(POINT pt);
  bool Dispatch(UINT group, Element* he, void* params);
  // Sets mouse_handled_ to whether a handler consumed it.
  void SendMouseEvent(UINT cmd, Element* target, POINT pt, UINT buttons, int wheel = 0);
  void SetHover(Element* e);
  void SetPressed(Element* e);
  // The element whose behaviour a click on e is for: a control, a link or a label with a control; null for
  // none (and for a text control, which takes its clicks itself).
  Element* BehaviorElementOf(Element* e);
  // The control of a label: the element its attribute "for" names (when that is a control), else the first
  // control inside it; null when it has none.
  Element* LabeledControl(Element* label);
  Element* MenuItemOf(Element* e);
  void Click(Element* behavior, Element* target);
  void ShowPopup(Element* owner, POINT client_pt);
  void ClosePopup();
  void OnMouseDown(POINT pt, UINT buttons);
  void OnMouseUp(POINT pt, UINT buttons);
  void OnMouseMove(POINT pt, UINT buttons);
  void OnWheel(POINT pt, int delta);
  // The wheel's own work when no handler took it: a text area under the mouse, else the nearest scrolling box.
  void Scroll(Element* target, POINT pt, int delta);
  UINT KeyState() const;
  // Whether the window's top-level window is the active one: only then does a click move the focus (a click
  // never activates the window).
  bool IsActive() const;

  HWND hwnd_;
  LPHTMLAYOUT_NOTIFY notify_ = nullptr;
  LPVOID notify_param_ = nullptr;
  std::vector<Handler> handlers_;
  Element* root_ = nullptr;
  std::wstring base_;
  std::vector<std::shared_ptr<StyleSheet>> sheets_;
  // The page's images by URI (null: requested, not answered).
  std::map<std::wstring, std::unique_ptr<PendingImage>> images_;
  std::vector<PendingRequest*> requests_;
  Cascade cascade_;
  Canvas canvas_;
  std::vector<HitItem> hits_;
  bool style_dirty_ = true, layout_dirty_ = true, hits_dirty_ = true, picture_dirty_ = true;
  bool refresh_posted_ = false;
  bool present_all_ = true;  // the window system may not hold the last picture: the next one goes whole
  int layout_w_ = -1, layout_h_ = -1;
  Element* hover_ = nullptr;
  Element* pressed_ = nullptr;
  Element* down_target_ = nullptr;
  Element* popup_ = nullptr;
  Element* popup_owner_ = nullptr;
  POINT popup_pos_ = {0, 0};
  bool tracking_leave_ = false;
  int busy_ = 0;
  bool dead_ = false;
  bool mouse_handled_ = false;
  int paint_ox_ = 0, paint_oy_ = 0;
  HBRUSH edit_brush_ = nullptr;
  uint32_t edit_brush_color_ = 0;
};

// The registered message that carries a posted repaint.
UINT RefreshMessage();
HINSTANCE ModuleInstance();

}  // namespace kzui
