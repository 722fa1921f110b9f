// DTMF character of a tone burst on an analog line (8000 Hz, 8-bit unsigned, 128 = rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vl {

inline constexpr std::size_t kDtmfBlock = 240;

// Classifies the first 240 samples (fewer when the span is shorter): '0'..'9', '*', '#',
// or 0 when they hold no such tone pair. The fourth column (A..D) gives 0 as well.
char ClassifyDtmf(std::span<const std::uint8_t> samples);

}  // namespace vl
