// The general-settings page as the console sends it with "b": 35 fixed-width fields, in this
// order: the two launcher switches, the settings of `data`, the two storage formats, automatic
// start, the device whose lines are marked extensions or trunk lines, and the SQL Server
// connection. Pure: texts in, values out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/FieldConnection.h"
#include "common/SettingsFile.h"
#include "common/SqlServerIni.h"

namespace vl::server {

inline constexpr std::size_t kSettingsBlockFields = 35;

// Widths of the 35 fields, in order.
extern const std::array<std::size_t, kSettingsBlockFields> kSettingsBlockWidths;

// FormatTag, AvgBytesPerSec, Channels, BitsPerSample, BlockAlign, SamplesPerSec.
using CodecFormatFields = std::array<std::int64_t, 6>;

struct SettingsBlock {
  bool StartWithConsole = false;
  bool Trey = false;
  std::string StorageFolder;
  bool DatabaseMode = false;
  std::string DatabaseFolder;
  std::int32_t MinCallSeconds = 0;
  std::int32_t KeepDays = 0;
  std::int32_t FolderLimitPercent = 0;
  std::int32_t SyncMode = 0;
  bool SeparateTransferFiles = false;
  bool CtiLogging = false;
  std::string HiddenExtensions;
  std::string WinTariffFolder;
  std::int32_t RecordFilterMode = 0;
  std::string ExceptNumbers;
  std::string OnlyNumbers;
  CodecFormatFields QtFileFormat{};
  CodecFormatFields OtherFileFormat{};
  std::string ServiceAutoStart;  // "1" on, "0" off, anything else leaves it alone
  std::string SyncDevice;        // empty: no device is marked
  bool SyncMark = false;         // the device's lines are extensions
  SqlServerSettings Sql;
};

// The block from its 35 unpacked field texts; nullopt when a number field is not a decimal
// integer of 32 bits, so a malformed page is applied nowhere.
std::optional<SettingsBlock> ParseSettingsBlock(std::span<const std::string, kSettingsBlockFields> fields);

// Reads the 35 fields (throws ConnectionError when the console stops short) and parses them.
std::optional<SettingsBlock> ReadSettingsBlock(FieldConnection& connection);

// The held format with the six numbers put into its header (each cut to its width); the
// header's own extra-byte count and the codec bytes stay as held.
WaveFormat WithCodecFormatFields(const WaveFormat& held, const CodecFormatFields& numbers);

// Stores the settings of the page (StorageFolder to OtherFileFormat) into the file's members;
// users and the other members stay.
void ApplySettingsBlock(UsersAndSettingsFile& file, const SettingsBlock& block);

}  // namespace vl::server
