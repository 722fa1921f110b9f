// Line message files read by the QT4 objects of the service.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/LineMessageFile.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto message = DecodeLineMessageFile(bytes);
  if (!message) return 0;
  auto written = EncodeLineMessageFile(*message);
  if (!written || *written != bytes) std::abort();
  return 0;
}
