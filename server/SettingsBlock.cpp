#include "server/SettingsBlock.h"

namespace vl::server {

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
  file.MinCallSeconds = static_cast<std::int32_t>(b.MinCallSeconds);  // read as 32 bits
  file.KeepDays = static_cast<std::int32_t>(b.KeepDays);  // read as 32 bits
  file.FolderLimitPercent = static_cast<std::int32_t>(b.FolderLimitPercent);  // read as 32 bits
  file.SyncMode = static_cast<std::int32_t>(b.SyncMode);  // read as 32 bits
  file.SeparateTransferFiles = b.SeparateTransferFiles;
  file.CtiLogging = b.CtiLogging;
  file.HiddenExtensions = b.HiddenExtensions;
  file.WinTariffFolder = b.WinTariffFolder;
  file.RecordFilterMode = static_cast<std::int32_t>(b.RecordFilterMode);  // read as 32 bits
  file.ExceptNumbers = b.ExceptNumbers;
  file.OnlyNumbers = b.OnlyNumbers;
  file.QtFileFormat = WithCodecFormatFields(file.QtFileFormat, b.QtFileFormat);
  file.OtherFileFormat = WithCodecFormatFields(file.OtherFileFormat, b.OtherFileFormat);
}

}  // namespace vl::server
