// The records grid's wheel: ten rows a step, never past the last page.
#pragma once

namespace vl::console {

inline constexpr int kWheelRows = 10;

// The top row after one wheel step. Rows count from 0; visibleRows is how many rows fit
// whole. Down stops where the last row is at the bottom; up stops at row 0.
int WheelTopRow(int rowCount, int topRow, int visibleRows, bool down);

}  // namespace vl::console
