// Any bytes as a WAV file: the layout reader and every decoder must refuse or decode, never
// read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/audio/DecodeToPcm16.h"
#include "common/WavHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto layout = vl::ParseWaveLayout(bytes)) {
    // Keep the work per input small: long data chunks add nothing but time.
    if (layout->dataSize <= 1 << 16) (void)vl::audio::DecodeToPcm16(bytes);
  }
  return 0;
}
