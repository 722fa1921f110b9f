// Device-file records as a test sets them up before the service starts, and single bytes of a
// record as a test reads them back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DeviceFileAccess.h"

namespace vl::test {

// A QB record known from an earlier run: serial, idle pattern (Msk1, Msk2) and line names
// (lines beyond `names` keep theirs).
inline void WriteQbRecord(const std::filesystem::path& managerFolder, std::size_t r, const std::string& serial,
                          std::uint8_t msk1, std::uint8_t msk2, const std::vector<std::string>& names) {
  const auto file = managerFolder / "QB";
  ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qb, r, kSerialOffset, EncodeSerialField(serial)));
  const std::uint8_t m[2] = {msk1, msk2};
  ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qb, r, kMsk1Offset, std::span(m, 1)));
  ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qb, r, kMsk2Offset, std::span(m + 1, 1)));
  for (std::size_t k = 0; k < names.size(); ++k)
    ASSERT_TRUE(WriteDeviceField(file, DeviceFileKind::Qb, r, *LineNameOffset(DeviceFileKind::Qb, k),
                                 EncodeLineNameField(names[k])));
}

inline void NameQbLine(const std::filesystem::path& managerFolder, std::size_t r, std::size_t line,
                       const std::string& name) {
  ASSERT_TRUE(WriteDeviceField(managerFolder / "QB", DeviceFileKind::Qb, r, *LineNameOffset(DeviceFileKind::Qb, line),
                               EncodeLineNameField(name)));
}

// One byte of a record as the file holds it now; 0 when it cannot be read.
inline std::uint8_t RecordByte(const std::filesystem::path& managerFolder, DeviceFileKind kind, std::size_t r,
                               std::size_t offset) {
  auto bytes = ReadDeviceRecord(managerFolder / LayoutOf(kind).name, kind, r);
  return bytes ? (*bytes)[offset] : 0;
}

}  // namespace vl::test
