// Which parts of a native control's window the page leaves in sight: the page paints over its controls'
// boxes where later content lies on them, and the window of a control must show (and take the mouse) only
// where nothing does.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/kzui/painter.h"

namespace kzui {

// The parts of placed (client coordinates) that the hit item hits[index] of the control shows: inside its
// clip and the client area, less every item painted after it. Disjoint rectangles in client coordinates;
// empty when nothing of it shows.
std::vector<RECT> UncoveredParts(const std::vector<HitItem>& hits, size_t index, const RECT& placed,
                                 const RECT& client);

}  // namespace kzui
