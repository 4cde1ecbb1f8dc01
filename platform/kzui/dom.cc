/*
 * Implements the counted element tree: building and taking apart child lists, attribute lookup,
 * state and text collection. A parent owns one reference per child, while parent_ is a plain back
 * pointer that must be cleared whenever the parent lets go. Queries about the view or disabled
 * state climb those back pointers; InnerText descends through the children.
 */
#include "platform/kzui/dom.h"

#include <algorithm>

#include "platform/kzui/controls.h"
#include "platform/kzui/htmlayout.h"

namespace kzui {

Element* Element::NewElement(const std::string& tag) {
  Element* e = new Element();
  e->tag_ = tag;
  return e;
}

Element* Element::NewText(const std::wstring& text) {
  Element* e = new Element();
  e->is_text_ = true;
  e->text_ = text;
  return e;
}

Element::~Element() {
  for (Element* child : children_) {
    // A child held by a handle outlives this element and must not keep a dangling parent.
    child->parent_ = nullptr;
    child->Release();
  }
}

void Element::Release() {
  if (--refs_ == 0) delete this;
}

std::vector<Element*> Element::ElementChildren() const {
  std::vector<Element*> out;
  for (Element* c : children_)
    if (!c->is_text_) out.push_back(c);
  return out;
}

void Element::AppendChild(Element* child) { InsertChild(children_.size(), child); }

void Element::InsertChild(size_t index, Element* child) {
  // No AddRef, as the caller's reference becomes the tree's. The child must not still be listed
  // under another parent. An index past the end appends.
  child->parent_ = this;
  children_.insert(children_.begin() + std::min(index, children_.size()), child);
}

void Element::RemoveChildren() {
  std::vector<Element*> old;
  // Emptying the list first means that whatever runs while children are freed finds no
  // half-released entries.
  old.swap(children_);
  for (Element* child : old) {
    child->parent_ = nullptr;
    child->Release();
  }
}

View* Element::view() const {
  const Element* e = this;
  while (e->parent_) e = e->parent_;
  return e->view_;
}

// The pointer leads into attributes_, so adding or removing an attribute can invalidate it.
const std::wstring* Element::FindAttribute(const std::string& name) const {
  for (const Attribute& a : attributes_)
    if (a.name == name) return &a.value;
  return nullptr;
}

void Element::SetAttribute(const std::string& name, const std::wstring& value) {
  for (Attribute& a : attributes_) {
    if (a.name == name) {
      a.value = value;
      return;
    }
  }
  attributes_.push_back(Attribute{name, value});
}

void Element::RemoveAttribute(const std::string& name) {
  attributes_.erase(std::remove_if(attributes_.begin(), attributes_.end(),
                                   [&](const Attribute& a) { return a.name == name; }),
                    attributes_.end());
}

UINT Element::state() const { return state_ | (HasAttribute("disabled") ? STATE_DISABLED : 0); }

// A disabled ancestor disables everything below it.
bool Element::IsDisabled() const {
  for (const Element* e = this; e; e = e->parent_)
    if (e->state() & STATE_DISABLED) return true;
  return false;
}

static void AppendText(const Element* e, std::wstring& out) {
  if (e->is_text()) {
    out += e->text();
    return;
  }
  // A text control's current text replaces its child nodes, so a textarea reports what was typed,
  // not its markup.
  if (e->control() && e->control()->HasText()) {
    out += e->control()->Text();
    return;
  }
  for (const Element* c : e->children()) AppendText(c, out);
}

std::wstring Element::InnerText() const {
  std::wstring out;
  AppendText(this, out);
  return out;
}

// Defined here because replacing a state deletes the old one, which needs the full ControlState
// type.
void Element::set_control(std::unique_ptr<ControlState> control) { control_ = std::move(control); }

}  // namespace kzui
