#include "common/DeviceFileAccess.h"

#include <algorithm>

#include "common/platform/File.h"

namespace vl {

namespace {

File OpenWithAttempts(const std::filesystem::path& file, FileAccess access, OpenAttempts open) {
  std::error_code ec;
  for (int i = 0; i < std::max(open.attempts, 1); ++i) {
    if (i > 0 && open.pause.count() > 0) (open.clock ? *open.clock : SystemClock::Instance()).SleepFor(open.pause);
    if (File f = File::Open(file, access, ec)) return f;
  }
  return File();
}

// Up to `size` bytes at `position`; fewer only at the end of the file.
bool ReadAt(const File& file, std::uint64_t position, std::vector<std::uint8_t>& out, std::size_t size) {
  out.resize(size);
  std::size_t got = 0;
  if (file.ReadAt(position, out.data(), size, got)) return false;
  out.resize(got);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadDeviceFile(const std::filesystem::path& file,
                                                        DeviceFileKind kind, OpenAttempts open) {
  File in = OpenWithAttempts(file, FileAccess::Read, open);
  if (!in) return std::nullopt;
  const auto& l = LayoutOf(kind);
  std::vector<std::uint8_t> bytes;
  if (!ReadAt(in, 0, bytes, l.recordSize * l.recordCount)) return std::nullopt;
  bytes.resize(bytes.size() - bytes.size() % l.recordSize);
  return bytes;
}

void ForEachUsedRecord(const std::filesystem::path& folder, DeviceFileKind kind,
                       const std::function<void(const DeviceRecordView&)>& visit, bool wholeFile) {
  const auto& l = LayoutOf(kind);
  auto bytes = ReadDeviceFile(folder / l.name, kind);
  if (!bytes || (wholeFile && bytes->size() < l.recordSize * l.recordCount)) return;
  DeviceFileView file(kind, *bytes);
  for (std::size_t r = 0; r < file.RecordCount(); ++r) {
    auto record = file.Record(r);
    if (record && !record->IsFree()) visit(*record);
  }
}

std::optional<std::size_t> FindDeviceRecord(const std::filesystem::path& folder, DeviceFileKind kind,
                                            std::string_view serial) {
  auto bytes = ReadDeviceFile(folder / LayoutOf(kind).name, kind);
  if (!bytes) return std::nullopt;
  return DeviceFileView(kind, *bytes).FindSerial(serial);
}

std::optional<std::vector<std::uint8_t>> ReadDeviceRecord(const std::filesystem::path& file,
                                                          DeviceFileKind kind, std::size_t record,
                                                          OpenAttempts open) {
  const auto& l = LayoutOf(kind);
  auto position = FieldPosition(kind, record, 0, l.recordSize);
  if (!position) return std::nullopt;
  File in = OpenWithAttempts(file, FileAccess::Read, open);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!ReadAt(in, *position, bytes, l.recordSize) || bytes.size() != l.recordSize)
    return std::nullopt;
  return bytes;
}

bool WriteBytesInPlace(const std::filesystem::path& file, std::uint64_t position,
                       std::span<const std::uint8_t> bytes, OpenAttempts open) {
  File out = OpenWithAttempts(file, FileAccess::Update, open);
  if (!out) return false;
  FileStatus status;
  if (out.Status(status) || !status.regular) return false;
  // A short or foreign file is not grown into a torn device file.
  if (position > status.size || bytes.size() > status.size - position) return false;
  return !out.WriteAt(position, bytes);
}

bool WriteDeviceField(const std::filesystem::path& file, DeviceFileKind kind, std::size_t record,
                      std::size_t offset, std::span<const std::uint8_t> bytes, OpenAttempts open) {
  auto position = FieldPosition(kind, record, offset, bytes.size());
  if (!position) return false;
  return WriteBytesInPlace(file, *position, bytes, open);
}

bool WriteDeviceField(const std::filesystem::path& file, DeviceFileKind kind, std::size_t record,
                      std::size_t offset, std::string_view text, OpenAttempts open) {
  return WriteDeviceField(file, kind, record, offset,
                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, open);
}

}  // namespace vl
