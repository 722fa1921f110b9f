#include "console/core/WheelScroll.h"

#include <algorithm>

namespace vl::console {

int WheelTopRow(int rowCount, int topRow, int visibleRows, bool down) {
  if (!down) return std::max(0, topRow - kWheelRows);
  visibleRows = std::max(visibleRows, 1);
  // Everything below the top row fits already: nothing to scroll.
  if (rowCount - topRow <= visibleRows) return topRow;
  return std::min(topRow + kWheelRows, rowCount - visibleRows);
}

}  // namespace vl::console
