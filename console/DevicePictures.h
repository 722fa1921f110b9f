// Pictures of the recorder families, drawn here: a front panel with the family's name and
// one lamp per line, beside the line's row in the grid. A lamp is green while its line is
// online and grey while it is not, as the row's text is black or grey.
#pragma once

#include <QColor>
#include <QPixmap>
#include <vector>

namespace vl::console {

inline const QColor kLampOn(60, 180, 60);
inline const QColor kLampOff(200, 200, 200);

// family: the serial's 9th character ('T', 'B', 'C', 'M', '7'); height as the block's.
// online[i]: line i + 1 is online; lamps beyond the list are off.
QPixmap DevicePicture(char family, int width, int height, const std::vector<bool>& online = {});
// Where lamp i (from 0) sits in a picture of that width.
QPoint LampCentre(int width, int lamp);

}  // namespace vl::console
