#include "common/platform/UniqueFd.h"

#include <unistd.h>

namespace vl::detail {

// Not retried on EINTR: on Linux the descriptor is gone whatever close returns.
void CloseFd(int fd) { ::close(fd); }

}  // namespace vl::detail
