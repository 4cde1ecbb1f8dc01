// The engine's document tree. Elements are counted: the tree holds one reference to each child, handles given
// out hold theirs, and an element is freed when the last one goes, so a handle outlives its document and window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/kzui/layout_box.h"
#include "platform/kzui/style.h"

namespace kzui {

class View;
struct ControlState;

struct Attribute {
  std::string name;
  std::wstring value;
};

class Element {
 public:
  // A new element with one reference, owned by the caller.
  static Element* NewElement(const std::string& tag);
  static Element* NewText(const std::wstring& text);

  void AddRef() { ++refs_; }
  void Release();

  bool is_text() const { return is_text_; }
  const std::string& tag() const { return tag_; }
  Element* parent() const { return parent_; }
  const std::vector<Element*>& children() const { return children_; }
  // The element's children that are elements (text nodes skipped).
  std::vector<Element*> ElementChildren() const;

  // Appends (or inserts at index) a child, taking over the caller's reference.
  void AppendChild(Element* child);
  void InsertChild(size_t index, Element* child);
  // Takes every child out of the tree.
  void RemoveChildren();

  // The view whose document holds this element, or null.
  View* view() const;
  // Sets the owner view of this element's subtree (the root's only: others find it through their parents).
  void set_view(View* view) { view_ = view; }

  // Text node content.
  std::wstring& text() { return text_; }
  const std::wstring& text() const { return text_; }

  const std::vector<Attribute>& attributes() const { return attributes_; }
  // The attribute's value, or null when missing.
  const std::wstring* FindAttribute(const std::string& name) const;
  void SetAttribute(const std::string& name, const std::wstring& value);
  void RemoveAttribute(const std::string& name);
  bool HasAttribute(const std::string& name) const { return FindAttribute(name) != nullptr; }

  // State bits as reported: the set bits plus STATE_DISABLED for the attribute "disabled".
  UINT state() const;
  UINT own_state() const { return state_; }
  void set_own_state(UINT bits) { state_ = bits; }
  bool IsDisabled() const;

  // The text content of the subtree.
  std::wstring InnerText() const;

  // Owned by the control layer when the element is a control.
  ControlState* control() const { return control_.get(); }
  void set_control(std::unique_ptr<ControlState> control);

  // Caches of text handed out by the C interface (valid until the next change of the element).
  std::wstring text_cache;

  ComputedStyle style;
  LayoutBox box;

  // What the cascade computed style from, so that a later run reuses it while every input is the same.
  struct StyleInputs {
    bool valid = false;
    unsigned generation = 0;  // of the cascade's rule set
    std::vector<const void*> rules;  // matched rules in the order applied
    std::wstring style_attribute;
  } style_inputs;

 private:
  Element() = default;
  ~Element();

  int refs_ = 1;
  bool is_text_ = false;
  std::string tag_;
  std::wstring text_;
  Element* parent_ = nullptr;
  View* view_ = nullptr;
  std::vector<Element*> children_;
  std::vector<Attribute> attributes_;
  UINT state_ = 0;
  std::unique_ptr<ControlState> control_;
};

}  // namespace kzui
