/*
 * Checks the border hit test and the maximised rectangle on hand-made values, without querying the
 * desktop. The layout cases build on one another by copying the first monitor's layout and
 * changing a few fields.
 */
#include "htmlview/view_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(HitTestBorder, ResizableClientArea400x300) {
  const RECT outer = {0, 0, 400, 300};
  RECT inner = outer;
  // Shrinks each side by 5, giving inner {5, 5, 395, 295}.
  InflateRect(&inner, -5, -5);
  // The points sit on the band limits: on the top edge x = 395 still gives HTTOP and 396 the
  // corner.
  struct Case {
    int x, y, code;
  } cases[] = {
      {0, 0, HTTOPLEFT},    {5, 5, HTTOPLEFT},  {6, 0, HTTOP},      {395, 0, HTTOP},
      {396, 0, HTTOPRIGHT}, {0, 6, HTLEFT},     {395, 150, HTRIGHT}, {200, 295, HTBOTTOM},
      {399, 299, HTBOTTOMRIGHT}, {200, 150, -1}, {0, 299, HTBOTTOMLEFT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTestBorder(c.x, c.y, inner, outer), c.code) << c.x << "," << c.y;
  }
}

TEST(HitTestBorder, EmptyRectanglesOnlyMatchTheOrigin) {
  // With all edges at 0 the inclusive comparisons leave (0, 0) as the one match, and the top-left
  // corner is tested first.
  const RECT empty = {};
  EXPECT_EQ(HitTestBorder(0, 0, empty, empty), HTTOPLEFT);
  EXPECT_EQ(HitTestBorder(1, 1, empty, empty), -1);
}

TEST(MaximizedRectFor, MonitorsAndTaskbar) {
  DesktopLayout first;
  first.hasMonitor = true;
  first.monitor = {0, 0, 1920, 1080};
  first.workArea = {0, 0, 1920, 1040};
  RECT r = MaximizedRectFor(first);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1040);

  DesktopLayout second = first;
  second.monitor = {1920, 0, 3840, 1080};
  second.workArea = {1920, 0, 3840, 1040};
  r = MaximizedRectFor(second);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right - r.left, 1920);
  EXPECT_EQ(r.bottom - r.top, 1040);

  DesktopLayout hidden = first;
  // The work area spans the whole monitor here, so the 1-pixel inset is the only difference
  // expected.
  hidden.workArea = {0, 0, 1920, 1080};
  hidden.taskbarAutoHide = true;
  hidden.taskbarOnMonitor = true;
  struct Edge {
    UINT edge;
    RECT expected;
  } edges[] = {{ABE_BOTTOM, {0, 0, 1920, 1079}}, {ABE_TOP, {0, 1, 1920, 1080}},
               {ABE_LEFT, {1, 0, 1920, 1080}},   {ABE_RIGHT, {0, 0, 1919, 1080}}};
  for (const Edge& e : edges) {
    hidden.taskbarEdge = e.edge;
    // Assigning to r gives EqualRect an object whose address can be taken, which the returned
    // temporary does not allow.
    EXPECT_TRUE(EqualRect(&e.expected, &(r = MaximizedRectFor(hidden)))) << e.edge;
  }
  hidden.taskbarOnMonitor = false;
  r = MaximizedRectFor(hidden);
  EXPECT_EQ(r.bottom, 1080);

  // hasMonitor stays false, so the primary work area comes back without an offset.
  DesktopLayout none;
  none.primaryWorkArea = {10, 20, 800, 600};
  r = MaximizedRectFor(none);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
}

}  // namespace
