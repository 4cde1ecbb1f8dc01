// Paints a laid-out document into a canvas in CSS order (backgrounds and borders, in-flow content, then
// positioned elements by z-index, then an open popup on top), and records what was drawn where so that mouse
// positions can be mapped to elements. Without a canvas it only records.
#pragma once

#include <functional>
#include <vector>

#include "platform/kzui/canvas.h"
#include "platform/kzui/dom.h"

namespace kzui {

struct HitItem {
  Element* element;  // for text: the text's parent element
  RECT rect;         // client coordinates
  RECT clip;
};

struct PaintEnv {
  std::function<const Image*(const std::wstring& uri)> image;
  std::function<const Image*(const Element*)> image_of;
  // Draws a native control (an edit) into the canvas at its box.
  std::function<void(Element*, const RECT& content)> draw_control;
};

class Painter {
 public:
  // canvas may be null (hit items only); (ox, oy) is the client area's origin in the canvas.
  Painter(Canvas* canvas, const PaintEnv& env, int ox, int oy) : canvas_(canvas), env_(env), ox_(ox), oy_(oy) {}

  void Paint(Element* root, Element* popup, std::vector<HitItem>* hits);

 private:
  struct Deferred {
    Element* element;
    int scroll;
    float opacity;
    RECT clip;
  };
  void PaintElement(Element* e, int scroll, float opacity, std::vector<Deferred>* layer, bool is_layer_root);
  void PaintBox(Element* e, const RECT& box, float opacity, bool left_edge, bool right_edge);
  // The background and borders of a box with rounded corners (canvas coordinates: border and padding box).
  void PaintRoundedBox(const ComputedStyle& s, const RECT& b, const RECT& pb, float opacity, bool left_edge,
                       bool right_edge, bool background);
  void PaintBackgroundImage(const ComputedStyle& s, const RECT& padding_box, float opacity);
  // Keeps what lies outside the curve of e's rounded padding box (its border box at border_box, client
  // coordinates) until the matching RestoreOutside.
  void SaveOutsidePaddingCurve(const Element* e, const RECT& border_box, Canvas::OutsideSave* save);
  // The content of a replaced element or a control; scroll is what the box was moved up by.
  void PaintContent(Element* e, const RECT& border_box, int scroll, float opacity);
  // A checkbox's or radio button's glyph filling the box glyph (canvas coordinates); own_box: the element is
  // the glyph, and its border colour, background colour, radii and colour style it.
  void PaintGlyph(Element* e, const RECT& glyph, bool own_box, float opacity);
  void PaintLayer(std::vector<Deferred>& layer);

  Canvas* canvas_;
  const PaintEnv& env_;
  int ox_, oy_;
  std::vector<HitItem>* hits_ = nullptr;
  const Element* propagated_ = nullptr;  // the body, when its background was painted for the whole canvas
  RECT clip_ = {-100000, -100000, 100000, 100000};  // client coordinates, for hit items
};

}  // namespace kzui
