// Reading and updating the device files in place. Several programs change a few bytes of
// the same file at fixed places without a common lock, so a write never creates,
// truncates or grows a file: it opens the existing one for update ("r+"), writes the
// field's bytes at their position and closes it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/DeviceFile.h"
#include "common/platform/Clock.h"

namespace vl {

struct OpenAttempts {
  int attempts = 20;
  std::chrono::milliseconds pause{10};
  Clock* clock = nullptr;  // sleeps the pauses; the system clock when null
};

// The whole records of a device file (at most the family's record count), read once.
// nullopt when the file does not open.
std::optional<std::vector<std::uint8_t>> ReadDeviceFile(const std::filesystem::path& file,
                                                        DeviceFileKind kind,
                                                        OpenAttempts open = {1, {}});

// Hands every used record (its serial not blank) of the family's file in `folder` to visit,
// in record order; none when the file does not open. wholeFile: none either when the file
// is shorter than the family's records (torn or foreign).
void ForEachUsedRecord(const std::filesystem::path& folder, DeviceFileKind kind,
                       const std::function<void(const DeviceRecordView&)>& visit, bool wholeFile = false);

// The record of a serial in the family's file of `folder`; nullopt when the file does not open
// or holds no such record.
std::optional<std::size_t> FindDeviceRecord(const std::filesystem::path& folder, DeviceFileKind kind,
                                            std::string_view serial);

// One whole record; nullopt when the file does not open or ends inside the record.
std::optional<std::vector<std::uint8_t>> ReadDeviceRecord(const std::filesystem::path& file,
                                                          DeviceFileKind kind, std::size_t record,
                                                          OpenAttempts open = {1, {}});

// Writes `bytes` at `offset` of `record`. Refused (false) when the field lies outside the
// family's records or beyond the end of the file, or when the file does not open within
// the attempts.
bool WriteDeviceField(const std::filesystem::path& file, DeviceFileKind kind, std::size_t record,
                      std::size_t offset, std::span<const std::uint8_t> bytes,
                      OpenAttempts open = {});
bool WriteDeviceField(const std::filesystem::path& file, DeviceFileKind kind, std::size_t record,
                      std::size_t offset, std::string_view text, OpenAttempts open = {});

// The same for any file updated in place at a known byte position.
bool WriteBytesInPlace(const std::filesystem::path& file, std::uint64_t position,
                       std::span<const std::uint8_t> bytes, OpenAttempts open = {});

}  // namespace vl
