// Element enumeration with a C++ callback object: derive from htmlayout::dom::callback and pass the object to
// the overloads of HTMLayoutSelectElements/HTMLayoutSelectElementsW below.
#pragma once

#include "platform/kzui/htmlayout.h"

namespace htmlayout {
namespace dom {

class callback {
 public:
  // Called for each element found, in document order; true stops the enumeration. The element is borrowed.
  virtual bool on_element(HELEMENT he) = 0;
  virtual ~callback() {}

  // The C callback that forwards to the object given as param.
  static BOOL CALLBACK element_callback(HELEMENT he, LPVOID param) {
    return static_cast<callback*>(param)->on_element(he) ? TRUE : FALSE;
  }
};

}  // namespace dom
}  // namespace htmlayout

inline HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, LPCSTR selector, htmlayout::dom::callback* cb) {
  return HTMLayoutSelectElements(he, selector, &htmlayout::dom::callback::element_callback, cb);
}

inline HLDOM_RESULT HTMLayoutSelectElementsW(HELEMENT he, LPCWSTR selector, htmlayout::dom::callback* cb) {
  return HTMLayoutSelectElementsW(he, selector, &htmlayout::dom::callback::element_callback, cb);
}
