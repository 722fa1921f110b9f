// Names and headers of recordings found in TempData.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/RecordingName.h"
#include "common/WavHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vl;
  std::string_view name(reinterpret_cast<const char*>(data), size);
  if (auto parsed = ParseRecordingName(name)) {
    if (BuildRecordingName(*parsed) != name) __builtin_trap();
    if (!WithMark(name, RecordingMark::Finished)) __builtin_trap();
    (void)QcLineIndex(parsed->line);
  }
  if (auto start = ParseStartKey(name)) {
    if (FormatStartKey(*start) != name) __builtin_trap();
  }
  if (auto header = ParseRecordingHeader(std::span<const std::uint8_t>(data, size))) {
    if (header->headerSize > size) __builtin_trap();
  }
  return 0;
}
