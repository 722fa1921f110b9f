#include "console/core/WheelScroll.h"

#include <gtest/gtest.h>

namespace vl::console {
namespace {

TEST(WheelScroll, TenRowsAStepClampedToTheLastPage) {
  struct Case {
    int rows, top, visible;
    bool down;
    int expected;
  } cases[] = {
      {100, 0, 20, true, 10},    // a whole step
      {100, 70, 20, true, 80},   // lands exactly on the last page
      {100, 75, 20, true, 80},   // near the end: the last row at the bottom
      {100, 80, 20, true, 80},   // on the last page already
      {100, 85, 20, true, 85},   // below the last page (a shrunk grid) is left alone
      {15, 0, 20, true, 0},      // everything fits
      {21, 0, 20, true, 1},      // one row hidden
      {5, 0, 0, true, 4},        // no whole row fits: one row still shows
      {100, 9, 20, false, 0},    // up from the first ten rows goes to the top
      {100, 10, 20, false, 0},
      {100, 11, 20, false, 1},
      {100, 80, 20, false, 70},
      {0, 0, 20, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WheelTopRow(c.rows, c.top, c.visible, c.down), c.expected)
        << c.rows << " rows, top " << c.top << ", " << c.visible << " visible, " << (c.down ? "down" : "up");
}

}  // namespace
}  // namespace vl::console
