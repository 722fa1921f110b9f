// The general-settings page as the console sends it with "b" and VLHttp applies it: 35
// fixed-width console fields, in this order: the two launcher switches, the settings of `data`,
// the two storage formats, automatic start, the device whose lines are marked extensions or
// trunk lines, and the SQL Server connection. The console writes it and VLHttp reads it, both
// through this codec. Texts are CP1251.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/FieldConnection.h"
#include "common/FormatResult.h"
#include "common/SqlServerIni.h"

namespace vl {

inline constexpr char kSaveSettingsCommand = 'b';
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
  std::int64_t MinCallSeconds = 0;
  std::int64_t KeepDays = 0;
  std::int64_t FolderLimitPercent = 0;
  std::int64_t SyncMode = 0;
  bool SeparateTransferFiles = false;
  bool CtiLogging = false;
  std::string HiddenExtensions;
  std::string WinTariffFolder;
  std::int64_t RecordFilterMode = 0;
  std::string ExceptNumbers;  // the console sends ";" for the empty list
  std::string OnlyNumbers;
  CodecFormatFields QtFileFormat{};
  CodecFormatFields OtherFileFormat{};
  std::string ServiceAutoStart;  // "1" on, "0" off, anything else leaves it alone
  std::string SyncDevice;        // empty: no device is marked
  bool SyncMark = false;         // the device's lines are extensions
  SqlServerSettings Sql;         // an empty password keeps the one held
};

// The whole request, its command field first, or why it cannot go: a text longer than its
// field, a number that is negative or does not fit its field. Nothing is cut or sent in part.
FormatResult<std::string> EncodeSaveSettingsRequest(const SettingsBlock& block);

// The block from its 35 unpacked field texts; nullopt when a number field is not a decimal
// integer of 32 bits, so a malformed page is applied nowhere.
std::optional<SettingsBlock> ParseSettingsBlock(std::span<const std::string, kSettingsBlockFields> fields);

// Reads the 35 fields after the command field (throws ConnectionError when the console stops
// short) and parses them.
std::optional<SettingsBlock> ReadSettingsBlock(FieldConnection& connection);

}  // namespace vl
