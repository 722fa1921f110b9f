#include "common/DeviceFileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/platform/UniqueFd.h"

namespace vl {

namespace {

UniqueFd OpenWithAttempts(const std::filesystem::path& file, int flags, OpenAttempts open) {
  for (int i = 0; i < std::max(open.attempts, 1); ++i) {
    if (i > 0 && open.pause.count() > 0) std::this_thread::sleep_for(open.pause);
    int fd = ::open(file.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
  }
  return UniqueFd(-1);
}

// Reads up to `size` bytes at `position`; fewer only at the end of the file.
bool ReadAt(int fd, std::uint64_t position, std::vector<std::uint8_t>& out, std::size_t size) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadDeviceFile(const std::filesystem::path& file,
                                                        DeviceFileKind kind, OpenAttempts open) {
  UniqueFd fd = OpenWithAttempts(file, O_RDONLY, open);
  if (!fd) return std::nullopt;
  const auto& l = LayoutOf(kind);
  std::vector<std::uint8_t> bytes;
  if (!ReadAt(fd.Get(), 0, bytes, l.recordSize * l.recordCount)) return std::nullopt;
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
  UniqueFd fd = OpenWithAttempts(file, O_RDONLY, open);
  if (!fd) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!ReadAt(fd.Get(), *position, bytes, l.recordSize) || bytes.size() != l.recordSize)
    return std::nullopt;
  return bytes;
}

bool WriteBytesInPlace(const std::filesystem::path& file, std::uint64_t position,
                       std::span<const std::uint8_t> bytes, OpenAttempts open) {
  UniqueFd fd = OpenWithAttempts(file, O_RDWR, open);  // never O_CREAT / O_TRUNC
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A short or foreign file is not grown into a torn device file.
  if (position > static_cast<std::uint64_t>(st.st_size) ||
      bytes.size() > static_cast<std::uint64_t>(st.st_size) - position)
    return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd.Get(), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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
