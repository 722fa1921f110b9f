// "sql server.ini" as found in the VLManager folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/SqlServerIni.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = ParseSqlServerIni(text);
  if (!settings) return 0;
  auto written = EncodeSqlServerIni(*settings);
  if (!written) return 0;  // a value with a NUL: cannot be written back
  auto again = ParseSqlServerIni(*written);
  if (!again || !(*again == *settings)) std::abort();
  return 0;
}
