// New-record notices found in TempData.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/NewRecordNotice.h"
#include "common/RecordInfoBlock.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto notice = DecodeNewRecordNotice(bytes);
  if (!notice) return 0;
  if (EncodeNewRecordNotice(*notice) != bytes) std::abort();
  if (!ParseRecordInfoBlock(notice->RecordInfo)) std::abort();
  return 0;
}
