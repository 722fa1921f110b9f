// The last 200 bytes of a stored recording, of any installation.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/RecordInfoBlock.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto info = ParseRecordTail(bytes);
  ParseRecordInfoBlock(bytes);
  if (size < kRecordInfoBlockSize) return 0;
  std::string_view tail = bytes.substr(0, kRecordInfoBlockSize);
  std::string_view comment = bytes.substr(kRecordInfoBlockSize);
  info = ParseRecordTail(tail);
  if (!info) std::abort();
  // A comment edit keeps the size, the layout and every other field.
  std::string edited = SetTailComment(tail, comment);
  auto after = ParseRecordTail(edited);
  if (edited.size() != kRecordInfoBlockSize || !after || after->Layout != info->Layout ||
      after->Number != info->Number || after->CallerId != info->CallerId ||
      after->Extensions != info->Extensions || after->KeepMark != info->KeepMark)
    std::abort();
  return 0;
}
