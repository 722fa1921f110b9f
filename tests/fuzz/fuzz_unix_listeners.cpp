// The kernel's socket table parser must survive any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/platform/UnixListeners.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto paths = vl::ParseUnixListeners(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& path : paths)
    if (path.empty() || path.front() != '/') __builtin_trap();
  return 0;
}
