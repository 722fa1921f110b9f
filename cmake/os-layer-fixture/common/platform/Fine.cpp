// The layer's own sources may include what they call.
#include <fcntl.h>
