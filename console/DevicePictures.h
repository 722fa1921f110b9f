// Pictures of the recorder families, drawn here: a front panel with the family's name and
// one lamp per line.
#pragma once

#include <QPixmap>

namespace vl::console {

// family: the serial's 9th character ('T', 'B', 'C', 'M', '7'); height as the block's.
QPixmap DevicePicture(char family, int width, int height);

}  // namespace vl::console
