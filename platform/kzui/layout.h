// Block and inline layout: places every displayed element of a document (its border box, the fragments of
// inline elements, the pieces of text on their lines), with wrapping, margins, borders, paddings, min/max
// sizes, vertical alignment in lines, floats and clearance, relative and absolute positioning, and the
// intrinsic widths that shrink-to-fit and the document's minimum width need. Coordinates are document
// coordinates: the root's border box starts at 0,0.
#pragma once

#include <functional>

#include "platform/kzui/dom.h"
#include "platform/kzui/images.h"

namespace kzui {

struct LayoutEnv {
  // The decoded image of an <img> element, or null.
  std::function<const Image*(const Element*)> image_of;
};

class Layout {
 public:
  explicit Layout(const LayoutEnv& env) : env_(env) {}

  // Lays out the document at the viewport's width; viewport_height > 0 makes the root at least that high,
  // 0 leaves it at its content height. Answers the root's margin-box height.
  int Run(Element* root, int viewport_width, int viewport_height);
  // Lays out a popup element on its own, shrunk to fit, with its top-left at (x, y) (moved left to stay
  // inside the viewport).
  void Popup(Element* menu, int x, int y, int viewport_width);
  // The document's minimum (min-content) width.
  int MinWidth(Element* root);

 private:
  struct AbsoluteItem {
    Element* element;
    int static_x, static_y;
  };
  struct Item;
  // The floats placed so far in one block formatting context: their margin boxes.
  struct FloatContext {
    struct Placed {
      RECT box;
      bool left;
    };
    std::vector<Placed> floats;
    int lowest_top = -1000000;  // a float is never placed above an earlier one
  };

  int LayoutBlock(Element* e, int x, int y, int cb_width, int cb_height, bool shrink,
                  std::vector<AbsoluteItem>* absolutes);
  // Lays out the children in the content box at (cx, cy); absorbed_top is the first child's top margin when
  // the box took it over. Answers their height, and in *trailing_margin the last child's bottom margin when
  // nothing follows it (it is in the height).
  int LayoutChildren(Element* e, int cx, int cy, int width, int height, std::vector<AbsoluteItem>* absolutes,
                     int absorbed_top, int* trailing_margin);
  // Whether a box's margins may join its children's: an in-flow block that does not hold its own floats.
  static bool CollapsesWithChildren(const Element* e);
  // The top margin of e's first in-flow block child, with what that child takes over from its own first
  // child; 0 when lines come before it.
  int FirstChildTopMargin(const Element* e, int width);
  // Lays out the inline content of run in lines from cy (and places the floats among it); answers the height
  // of its lines (0 when it has none) and sets *last_baseline to the last line's baseline.
  int LayoutInlineRun(Element* container, const std::vector<Element*>& run, int cx, int cy, int width,
                      std::vector<AbsoluteItem>* absolutes, int* last_baseline);
  // The room left beside the floats for a band [y, y + h) of the content box [cx, cx + width): [*left, *right).
  void Band(int y, int h, int cx, int width, int* left, int* right) const;
  // The lowest bottom edge of the floats on the sides that clear names (or y when there are none below it).
  int ClearedY(Clear clear, int y) const;
  // The next y below y where a float that overlaps the band [y, y + h) ends; 0 when none does.
  int NextFloatEnd(int y, int h) const;
  // Places a float laid out at 0,0 at the highest position from y where it fits beside the earlier floats.
  void PlaceFloat(Element* f, int y, int cx, int width);
  void LayoutAbsolute(Element* e, const RECT& padding_box, int static_x, int static_y);
  void CollectItems(Element* e, std::vector<Item>* items, std::vector<AbsoluteItem>* absolutes, bool* last_space);
  void Atomic(Element* e, int cb_width, std::vector<AbsoluteItem>* absolutes, Item* item);
  void Intrinsic(Element* e, int* min_w, int* max_w);
  void IntrinsicInline(Element* e, int* min_w, int* line_w, int* max_w);
  void Translate(Element* e, int dx, int dy);
  void Reset(Element* e);
  int LineHeightOf(const ComputedStyle& s, int* ascent);

  const LayoutEnv& env_;
  int current_width_ = 0;  // width of the line box being filled
  int viewport_h_ = 0;
  FloatContext* floats_ = nullptr;  // of the block formatting context being laid out
};

// True for elements laid out as one box whose content the engine draws itself (images, controls).
bool IsReplaced(const Element* e);

}  // namespace kzui
