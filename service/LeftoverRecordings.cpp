#include "service/LeftoverRecordings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/Names.h"
#include "common/DeviceFileAccess.h"
#include "common/RecordingName.h"
#include "common/WavHeader.h"
#include "common/platform/File.h"

namespace vl {

bool FixRecordingSizes(const std::filesystem::path& file) {
  std::error_code ec;
  File f = File::Open(file, FileAccess::Update, ec);
  if (!f) return false;
  std::array<std::uint8_t, kStereoHeaderSize> h{};
  std::size_t got = 0;
  FileStatus status;
  if (f.Status(status) || f.ReadAt(0, h.data(), h.size(), got)) return false;
  FormatResult<RecordingHeader> header = ParseRecordingHeader(std::span<const std::uint8_t>(h.data(), got));
  if (!header || status.size < header->headerSize) return false;
  // The header a finished recording of this size carries (the one builder's sizes).
  const std::uint64_t audio = status.size - header->headerSize;
  const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(audio, 0xFFFFFFFFu));
  const std::vector<std::uint8_t> sized = header->headerSize == kPcmHeaderSize
                                              ? BuildShortWaveHeader(header->format, data)
                                              : BuildWaveHeader(header->format, data);
  return !f.WriteAt(0, std::span<const std::uint8_t>(sized));
}

std::optional<std::string> RecordingSerial(std::string_view name) {
  std::optional<RecordingNameFields> fields = ReadRecordingNameFields(name);
  if (!fields) return std::nullopt;
  return std::string(fields->serial);
}

int FinishLeftoverRecordings(const std::filesystem::path& tempData, const LogSink& log, Clock& clock,
                             std::optional<std::string_view> serial) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tempData, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] != '3' || !name.ends_with(".wav")) continue;
    auto owner = RecordingSerial(name);
    if (!owner) continue;
    if (serial && *owner != *serial) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    names.push_back(std::move(name));
  }
  int finished = 0;
  for (const auto& name : names) {
    if (!FixRecordingSizes(tempData / name)) {
      if (log) log("TempData", "Ошибка конца записи файла " + (tempData / name).string());
      continue;
    }
    if (FinishRename(tempData, name, log, clock, 1) == RenameOutcome::Renamed) ++finished;
  }
  return finished;
}

void MarkDeviceOffline(const std::filesystem::path& managerFolder, DeviceFileKind familyFile, std::size_t recordIndex) {
  WriteDeviceField(managerFolder / LayoutOf(familyFile).name, familyFile, recordIndex, kOnlineMarkOffset,
                   std::string_view("-"));
}

void FinishDeviceRecordings(const std::filesystem::path& managerFolder, DeviceFileKind familyFile,
                            std::optional<std::size_t> recordIndex,
                            std::string_view serial, const LogSink& log, Clock& clock) {
  if (recordIndex) MarkDeviceOffline(managerFolder, familyFile, *recordIndex);
  FinishLeftoverRecordings(managerFolder / names::kTempData, log, clock, serial);
}

}  // namespace vl
