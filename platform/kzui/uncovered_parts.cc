/*
 * Works out where a control's window may show by cutting rectangles out of a list, one covering
 * item at a time, until the items painted later run out or nothing is left.
 */
#include "platform/kzui/uncovered_parts.h"

namespace kzui {

namespace {

// Replaces each part by what the cover leaves of it: up to four bands, above, below, left and right of it.
void Subtract(std::vector<RECT>* parts, const RECT& cover) {
  std::vector<RECT> out;
  for (const RECT& p : *parts) {
    RECT hit;
    if (!IntersectRect(&hit, &p, &cover)) {
      out.push_back(p);
      continue;
    }
    // The bands above and below take the full width, those at the sides just the height of the
    // hit, so none overlap: (0,0,10,10) less (2,2,4,4) gives four bands of areas 20, 60, 4 and 12.
    if (p.top < hit.top) out.push_back(RECT{p.left, p.top, p.right, hit.top});
    if (hit.bottom < p.bottom) out.push_back(RECT{p.left, hit.bottom, p.right, p.bottom});
    if (p.left < hit.left) out.push_back(RECT{p.left, hit.top, hit.left, hit.bottom});
    if (hit.right < p.right) out.push_back(RECT{hit.right, hit.top, p.right, hit.bottom});
  }
  parts->swap(out);
}

}  // namespace

std::vector<RECT> UncoveredParts(const std::vector<HitItem>& hits, size_t index, const RECT& placed,
                                 const RECT& client) {
  std::vector<RECT> parts;
  RECT shown;
  if (!IntersectRect(&shown, &placed, &hits[index].clip) || !IntersectRect(&shown, &shown, &client)) return parts;
  parts.push_back(shown);
  for (size_t k = index + 1; k < hits.size() && !parts.empty(); ++k) {
    // Items of the control itself do not cover it.
    if (hits[k].element == hits[index].element) continue;
    RECT cover;
    if (IntersectRect(&cover, &hits[k].rect, &hits[k].clip) && IntersectRect(&cover, &cover, &shown))
      Subtract(&parts, cover);
  }
  return parts;
}

}  // namespace kzui
