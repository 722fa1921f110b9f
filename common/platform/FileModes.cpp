#include "common/platform/FileModes.h"

#include <sys/stat.h>

namespace vl {

void RestrictFileCreationMask() { ::umask(007); }

}  // namespace vl
