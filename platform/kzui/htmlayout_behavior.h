// htmlayout::event_handler: the C++ side of a window's event subscription. The engine calls element_proc with
// the object as tag; it dispatches by event group to the virtual handlers, whose defaults answer false (not
// consumed). A derived class overrides the groups it needs.
#pragma once

#include "platform/kzui/htmlayout.h"

namespace htmlayout {

class event_handler {
 public:
  explicit event_handler(UINT subscription = HANDLE_ALL) : subscribed_to(subscription) {}
  virtual ~event_handler() {}

  // The groups this handler is attached for (HANDLE_* bits).
  UINT subscribed_to;

  virtual void attached(HELEMENT he) {}
  virtual void detached(HELEMENT he) {}
  // Mouse events; the default hands them to on_mouse.
  virtual bool handle_mouse(HELEMENT he, MOUSE_PARAMS& params) {
    return on_mouse(he, params.target, params.cmd, params.pos, params.button_state, params.alt_state);
  }
  virtual bool handle_key(HELEMENT he, KEY_PARAMS& params) {
    return on_key(he, params.target, params.cmd, params.key_code, params.alt_state);
  }
  virtual bool handle_focus(HELEMENT he, FOCUS_PARAMS& params) { return false; }
  // Behaviour events; the default hands them to on_event.
  virtual bool handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& params) {
    return on_event(he, params.heTarget, params.cmd, params.reason);
  }

  virtual bool on_mouse(HELEMENT he, HELEMENT target, UINT event_type, POINT pt, UINT mouseButtons,
                        UINT keyboardStates) {
    return false;
  }
  virtual bool on_key(HELEMENT he, HELEMENT target, UINT event_type, UINT code, UINT keyboardStates) {
    return false;
  }
  virtual bool on_event(HELEMENT he, HELEMENT target, UINT type, UINT reason) { return false; }

  // The procedure to attach together with the object as tag.
  static BOOL CALLBACK element_proc(LPVOID tag, HELEMENT he, UINT evtg, LPVOID prms) {
    event_handler* self = static_cast<event_handler*>(tag);
    if (!self || !prms) return FALSE;
    switch (evtg) {
      case HANDLE_MOUSE: return self->handle_mouse(he, *static_cast<MOUSE_PARAMS*>(prms));
      case HANDLE_KEY: return self->handle_key(he, *static_cast<KEY_PARAMS*>(prms));
      case HANDLE_FOCUS: return self->handle_focus(he, *static_cast<FOCUS_PARAMS*>(prms));
      case HANDLE_BEHAVIOR_EVENT: return self->handle_event(he, *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
      default: return FALSE;
    }
  }
};

}  // namespace htmlayout
