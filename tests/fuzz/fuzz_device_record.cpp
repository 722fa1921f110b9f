// Device files and their companions as another program may have left them: any bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/ConfigBlocks.h"
#include "common/DeviceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace vl;
  const auto kind = static_cast<DeviceFileKind>(data[0] % 4);
  std::span<const std::uint8_t> file(data + 1, size - 1);

  DeviceFileView view(kind, file);
  if (view.RecordCount() > LayoutOf(kind).recordCount) __builtin_trap();
  for (std::size_t i = 0; i <= view.RecordCount(); ++i) {
    auto record = view.Record(i);
    if (!record) {
      if (i < view.RecordCount()) __builtin_trap();
      continue;
    }
    (void)record->Online();
    (void)record->IsFree();
    (void)record->QualityPercent();
    (void)record->SyncMark();
    (void)record->Msk1();
    (void)record->Msk2();
    (void)record->SyncState();
    (void)record->MskDetectRequest();
    for (std::size_t line = 0; line <= LayoutOf(kind).lineSlots; ++line) {
      (void)record->LineName(line);
      (void)record->LineMark(line);
    }
    auto serial = record->Serial();
    if (!serial.empty()) {
      auto found = view.FindSerial(serial);
      if (!found || *found > i) __builtin_trap();
    }
  }
  (void)view.FirstFree();
  (void)DeviceRecordView::Make(kind, file);
  (void)ParseMskFile(file);

  // Device configuration files of every family.
  if (auto config = ParseDeviceConfig(file)) {
    auto again = EncodeDeviceConfigBlock(*config);
    if (!std::equal(again.begin(), again.end(), file.begin())) __builtin_trap();
  }
  (void)ParseQmsConfigHead(file);
  (void)ParseQmsDeviceConfig(file);
  return 0;
}
