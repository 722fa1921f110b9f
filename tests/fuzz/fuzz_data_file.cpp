// The users-and-settings file as any program may find it on disk.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/SettingsFile.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto file = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  auto sync = DecodeSyncMode(bytes);
  if (!file) return 0;
  // A whole file always yields SyncMode, and what was read writes back to the same model.
  if (!sync || *sync != file->SyncMode) std::abort();
  auto again = DecodeSettingsFile(EncodeSettingsFile(*file, kDefaultSettingsKey),
                                  kDefaultSettingsKey);
  if (!again || !(*again == *file)) std::abort();
  return 0;
}
