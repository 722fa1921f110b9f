// A layer header that hands a POSIX header on to its users: the check must refuse it.
#pragma once
#  include <sys/types.h>
