// The command field that opens every console request, and the letter field that opens every
// push: the letter and a NUL.
#pragma once

#include <cstddef>

namespace vl {

inline constexpr std::size_t kCommandFieldWidth = 2;

}  // namespace vl
