#include "server/SettingsBlock.h"

#include <limits>

#include "common/ConsoleField.h"

namespace vl::server {

const std::array<std::size_t, kSettingsBlockFields> kSettingsBlockWidths = {
    1, 1, 500, 1, 500, 10, 10, 10, 1, 1, 1, 500, 500, 1, 500, 500,  // 1 .. 16
    10, 10, 10, 10, 10, 10,                                          // 17 .. 22
    10, 10, 10, 10, 10, 10,                                          // 23 .. 28
    1, 30, 1, 50, 1, 50, 50,                                         // 29 .. 35
};

namespace {

// Strict conversion to a 32-bit integer, as the page's numbers were always converted.
std::optional<std::int32_t> Number(const std::string& text) {
  auto n = ParseFieldNumber(text);
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

}  // namespace

std::optional<SettingsBlock> ParseSettingsBlock(std::span<const std::string, kSettingsBlockFields> f) {
  SettingsBlock b;
  b.StartWithConsole = f[0] == "1";
  b.Trey = f[1] == "1";
  b.StorageFolder = f[2];
  b.DatabaseFolder = f[4];
  b.HiddenExtensions = f[11];
  b.WinTariffFolder = f[12];
  b.ExceptNumbers = f[14];
  b.OnlyNumbers = f[15];

  // Fields 4, 6 .. 11, 14, 17 .. 28 and 33 are numbers; one bad number spoils the page.
  std::array<std::int32_t, 35> n{};
  for (std::size_t i : {3, 5, 6, 7, 8, 9, 10, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 32}) {
    auto v = Number(f[i]);
    if (!v) return std::nullopt;
    n[i] = *v;
  }
  // The one-byte settings keep the low byte of their number.
  b.DatabaseMode = (n[3] & 0xFF) != 0;
  b.MinCallSeconds = n[5];
  b.KeepDays = n[6];
  b.FolderLimitPercent = n[7];
  b.SyncMode = n[8];
  b.SeparateTransferFiles = (n[9] & 0xFF) != 0;
  b.CtiLogging = (n[10] & 0xFF) != 0;
  b.RecordFilterMode = n[13];
  for (std::size_t k = 0; k < 6; ++k) {
    b.QtFileFormat[k] = n[16 + k];
    b.OtherFileFormat[k] = n[22 + k];
  }
  b.ServiceAutoStart = f[28];
  b.SyncDevice = f[29];
  b.SyncMark = f[30] == "1";
  b.Sql.SqlServer = f[31];
  b.Sql.WindowsAuth = n[32] != 0;
  b.Sql.SqlUser = f[33];
  b.Sql.SqlPassword = f[34];
  return b;
}

std::optional<SettingsBlock> ReadSettingsBlock(FieldConnection& connection) {
  std::array<std::string, kSettingsBlockFields> fields;
  for (std::size_t i = 0; i < kSettingsBlockFields; ++i) fields[i] = ReadField(connection, kSettingsBlockWidths[i]);
  return ParseSettingsBlock(fields);
}

WaveFormat WithCodecFormatFields(const WaveFormat& held, const CodecFormatFields& n) {
  WaveFormat f = held;
  auto u16 = [](std::int64_t v) { return static_cast<std::uint16_t>(v); };
  f.formatTag = u16(n[0]);
  f.avgBytesPerSec = static_cast<std::uint32_t>(n[1]);
  f.channels = u16(n[2]);
  f.bitsPerSample = u16(n[3]);
  f.blockAlign = u16(n[4]);
  f.samplesPerSec = static_cast<std::uint32_t>(n[5]);
  return f;
}

void ApplySettingsBlock(UsersAndSettingsFile& file, const SettingsBlock& b) {
  file.StorageFolder = b.StorageFolder;
  file.DatabaseMode = b.DatabaseMode;
  file.DatabaseFolder = b.DatabaseFolder;
  file.MinCallSeconds = b.MinCallSeconds;
  file.KeepDays = b.KeepDays;
  file.FolderLimitPercent = b.FolderLimitPercent;
  file.SyncMode = b.SyncMode;
  file.SeparateTransferFiles = b.SeparateTransferFiles;
  file.CtiLogging = b.CtiLogging;
  file.HiddenExtensions = b.HiddenExtensions;
  file.WinTariffFolder = b.WinTariffFolder;
  file.RecordFilterMode = b.RecordFilterMode;
  file.ExceptNumbers = b.ExceptNumbers;
  file.OnlyNumbers = b.OnlyNumbers;
  file.QtFileFormat = WithCodecFormatFields(file.QtFileFormat, b.QtFileFormat);
  file.OtherFileFormat = WithCodecFormatFields(file.OtherFileFormat, b.OtherFileFormat);
}

}  // namespace vl::server
