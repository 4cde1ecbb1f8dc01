// Where layout placed an element: its border box in document coordinates (the root's top-left is 0,0, before
// any scrolling of its ancestors), its padding and border, and the fragments of an inline element.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kzui {

// A piece of text placed on a line: its characters (spaces collapsed), left edge, baseline and width.
struct TextPiece {
  std::wstring text;
  int x = 0;
  int baseline = 0;
  int width = 0;
  int top = 0, bottom = 0;  // the line's extent, for hit testing
};

// A word, a space or a line break of a text node, with its width in the node's font.
struct TextWord {
  enum Kind { Word, Space, Break } kind;
  std::wstring text;
  bool cjk = false;
  int width = 0;
};

// A text node's words as last measured: layout reuses them while the text, the font and the white-space rule
// stay the same.
struct MeasuredText {
  std::wstring text;
  const void* font = nullptr;
  int white_space = -1;
  std::vector<TextWord> words;
};

struct LayoutBox {
  bool laid_out = false;  // false: not displayed (or not laid out yet)
  RECT border_box = {0, 0, 0, 0};
  int border[4] = {0, 0, 0, 0};
  int padding[4] = {0, 0, 0, 0};
  int margin[4] = {0, 0, 0, 0};
  // An inline element: one border-box rectangle per line it lies on (border_box is their union).
  std::vector<RECT> fragments;
  // A text node: its pieces, and its words.
  std::vector<TextPiece> pieces;
  MeasuredText measured;
  // Scrolling of an element with overflow auto/scroll: content height and the current offset.
  int content_height = 0;
  int scroll_y = 0;
  // The baseline by which the box sits in a line (its last line's), kNoBaseline for its bottom margin edge.
  static const int kNoBaseline = -0x7FFFFFFF;
  int baseline = kNoBaseline;

  RECT PaddingBox() const {
    return RECT{border_box.left + border[3], border_box.top + border[0], border_box.right - border[1],
                border_box.bottom - border[2]};
  }
  RECT ContentBox() const {
    RECT p = PaddingBox();
    return RECT{p.left + padding[3], p.top + padding[0], p.right - padding[1], p.bottom - padding[2]};
  }
};

}  // namespace kzui
