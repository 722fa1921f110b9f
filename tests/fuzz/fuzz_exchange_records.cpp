// Exchange files dropped by other programs: number files, notices, dch, IP call data,
// call events, and their names. Whatever parses must survive a write and a re-read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/CtiEventRecord.h"
#include "common/DchRecord.h"
#include "common/IpCallRecord.h"
#include "common/NumberFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vl;
  std::span<const std::uint8_t> bytes(data, size);
  std::string_view name(reinterpret_cast<const char*>(data), size);

  if (auto number = ParseNumberRecord(bytes)) {
    auto again = EncodeNumberRecord(number->number, number->incoming);
    if (number->number.size() <= kMaxNumberLength &&
        !std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
      __builtin_trap();
  }
  (void)IsLineNotice(bytes);

  if (auto dch = ParseDchRecord(bytes)) {
    if (ParseDchRecord(EncodeDchRecord(*dch)) != dch) __builtin_trap();
  }
  if (auto call = ParseIpCallRecord(bytes)) {
    auto again = EncodeIpCallRecord(*call);
    if (!again || ParseIpCallRecord(*again) != call) __builtin_trap();
  }
  if (auto event = ParseCtiEventRecord(bytes)) {
    if (ParseCtiEventRecord(EncodeCtiEventRecord(*event)) != event) __builtin_trap();
  }

  if (auto n = ParseLineFileName(name)) {
    if (BuildLineFileName(*n) != name) __builtin_trap();
  }
  if (auto n = ParseDchFileName(name)) {
    if (BuildDchFileName(*n) != name) __builtin_trap();
  }
  if (auto n = ParseCtiEventFileName(name)) {
    if (BuildCtiEventFileName(*n) != name) __builtin_trap();
  }
  (void)IsIpCallFileName(name);
  return 0;
}
