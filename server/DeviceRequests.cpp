#include "server/DeviceRequests.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ConsoleField.h"
#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/platform/Mutex.h"
#include "server/LineNamesCopy.h"
#include "server/ServerForm.h"

namespace vl::server {
namespace {

constexpr std::size_t kSerialWidth = 30;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kCountWidth = 10;
constexpr std::size_t kValueWidth = 3;
constexpr std::size_t kChannelWidth = 2;
constexpr std::size_t kMarkWidth = 1;
constexpr std::size_t kValuesWidth = 10;
constexpr int kMskPolls = 10;
constexpr int kNoValue = 256;
// More devices than any file holds records; a larger count is not a sound request.
constexpr std::int64_t kMaxGroupDevices = 1000;

std::filesystem::path FileOf(const Request& request, DeviceFileKind kind) {
  return std::filesystem::path(request.form.ManagerFolder) / std::string(LayoutOf(kind).name);
}

std::string_view StoredSerial(const std::vector<std::uint8_t>& file, std::size_t recordSize,
                              std::size_t record) {
  return std::string_view(reinterpret_cast<const char*>(file.data()) + record * recordSize + kSerialOffset,
                          kDeviceSerialLength);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Records whose stored serial matches: byte for byte (exact) or with blanks trimmed.
std::vector<std::size_t> Matches(const std::vector<std::uint8_t>& file, DeviceFileKind kind,
                                 std::string_view serial, bool exact) {
  std::vector<std::size_t> found;
  std::size_t size = LayoutOf(kind).recordSize;
  std::size_t count = std::min(file.size() / size, LayoutOf(kind).recordCount);
  for (std::size_t r = 0; r < count; ++r) {
    std::string_view stored = StoredSerial(file, size, r);
    if (exact ? stored == serial : TrimBlanks(stored) == serial) found.push_back(r);
  }
  return found;
}

// Serials that go into file names: exactly 15 letters, digits or '_'.
bool IsFileNameSerial(std::string_view serial) {
  if (serial.size() != kDeviceSerialLength) return false;
  for (char c : serial) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The SQL copy keeps the name as its slot holds it, without the padding.
std::string SlotText(std::string_view name) {
  return std::string(TrimBlanks(name.substr(0, std::min(name.size(), kLineNameWidth))));
}

struct NameGroup {
  DeviceFileKind kind;
  std::size_t lines;
  std::vector<std::string> serials;
  std::vector<std::string> names;  // lines per device, device by device
};

// The groups of a line-names request in their order, with each device's lines.
constexpr std::pair<DeviceFileKind, std::size_t> kNameGroups[] = {
    {DeviceFileKind::Qms, 40}, {DeviceFileKind::Qc, 8}, {DeviceFileKind::Qb, 30}, {DeviceFileKind::Qt, 4}};

// Each group: its count, then the serials and the names of its devices. A count the handler
// refuses ends the request there.
std::size_t LineNamesSize(std::string_view arrived) {
  std::size_t at = 0;
  for (const auto& [kind, lines] : kNameGroups) {
    if (arrived.size() < at + kCountWidth) return at + kCountWidth;
    std::optional<std::int64_t> count = ParseFieldNumber(UnpackField(arrived.substr(at, kCountWidth)));
    if (!count || *count < 0 || *count > kMaxGroupDevices) return at + kCountWidth;
    at += kCountWidth + static_cast<std::size_t>(*count) * (kSerialWidth + lines * kNameWidth);
  }
  return at;
}

}  // namespace

void ServeSetChannelMark(Request& request) {
  std::string serial = ReadField(request.connection, kSerialWidth);
  std::optional<std::int64_t> channel = ParseFieldNumber(ReadField(request.connection, kChannelWidth));
  std::string mark = ReadField(request.connection, kMarkWidth);
  // Only the four line slots of a QT record take a mark.
  if (!channel || *channel < 1 || *channel > 4) return;
  std::filesystem::path path = FileOf(request, DeviceFileKind::Qt);
  auto file = ReadDeviceFile(path, DeviceFileKind::Qt);
  if (!file) return;
  std::vector<std::size_t> records = Matches(*file, DeviceFileKind::Qt, serial, true);
  if (records.empty()) return;
  auto offset = LineMarkOffset(DeviceFileKind::Qt, static_cast<std::size_t>(*channel - 1));
  if (!offset) return;
  WriteDeviceField(path, DeviceFileKind::Qt, records.front(), *offset,
                   std::string_view(mark == "T" ? "-" : "+"));
}

void ServeWriteDeviceValues(Request& request) {
  std::string serial = ReadField(request.connection, kSerialWidth);
  std::string values = ReadField(request.connection, kValuesWidth);
  std::size_t blank = values.find(' ');
  if (blank == std::string::npos) return;
  auto a = ParseFieldNumber(TrimBlanks(std::string_view(values).substr(0, blank)));
  auto b = ParseFieldNumber(TrimBlanks(std::string_view(values).substr(blank + 1)));
  if (!a || !b) return;
  std::filesystem::path path = FileOf(request, DeviceFileKind::Qb);
  auto file = ReadDeviceFile(path, DeviceFileKind::Qb);
  if (!file) return;
  std::uint8_t msk1[1] = {static_cast<std::uint8_t>(*a & 0xFF)};
  std::uint8_t msk2[1] = {static_cast<std::uint8_t>(*b & 0xFF)};
  for (std::size_t r : Matches(*file, DeviceFileKind::Qb, serial, false)) {
    WriteDeviceField(path, DeviceFileKind::Qb, r, kMsk1Offset, std::span<const std::uint8_t>(msk1));
    WriteDeviceField(path, DeviceFileKind::Qb, r, kMsk2Offset, std::span<const std::uint8_t>(msk2));
  }
}

void ServeLineNames(Request& request) {
  std::vector<NameGroup> groups;
  for (const auto& [kind, lines] : kNameGroups) groups.push_back({kind, lines, {}, {}});
  std::vector<std::string> sqlNames;
  for (NameGroup& g : groups) {
    auto count = ParseFieldNumber(ReadField(request.connection, kCountWidth));
    if (!count || *count < 0 || *count > kMaxGroupDevices) return;
    for (std::int64_t i = 0; i < *count; ++i) g.serials.push_back(ReadField(request.connection, kSerialWidth));
    for (std::int64_t i = 0; i < *count * static_cast<std::int64_t>(g.lines); ++i) {
      std::string name = ReadField(request.connection, kNameWidth);
      if (!name.empty()) sqlNames.push_back(SlotText(name));
      g.names.push_back(EncodeLineNameField(name));
    }
  }

  for (const NameGroup& g : groups) {
    if (g.serials.empty()) continue;
    std::filesystem::path path = FileOf(request, g.kind);
    auto file = ReadDeviceFile(path, g.kind);
    if (!file) return;
    for (std::size_t i = 0; i < g.serials.size(); ++i) {
      std::vector<std::size_t> records = Matches(*file, g.kind, g.serials[i], true);
      if (records.empty()) continue;
      for (std::size_t k = 0; k < g.lines; ++k) {
        auto offset = LineNameOffset(g.kind, k);
        if (!offset) break;
        if (!WriteDeviceField(path, g.kind, records.front(), *offset, g.names[i * g.lines + k])) return;
      }
    }
  }

  SqlServerLogin login;
  {
    MutexLock lock(request.form.SettingsLock);
    login = {request.form.Sql.SqlServer, request.form.Sql.WindowsAuth, request.form.Sql.SqlUser,
             request.form.Sql.SqlPassword};
  }
  if (login.server.empty() || sqlNames.empty()) return;
  CopyLineNamesToChannels(SqlServerTarget(login), sqlNames);
}

void ServeReadDeviceValues(Request& request) {
  std::string serial = ReadField(request.connection, kSerialWidth);
  int value1 = kNoValue;
  int value2 = kNoValue;
  if (IsFileNameSerial(serial)) {
    std::filesystem::path msk =
        std::filesystem::path(request.form.ManagerFolder) / (std::string(names::kMskFilePrefix) + serial);
    std::error_code ec;
    std::filesystem::remove(msk, ec);
    std::filesystem::path path = FileOf(request, DeviceFileKind::Qb);
    if (auto file = ReadDeviceFile(path, DeviceFileKind::Qb)) {
      for (std::size_t r : Matches(*file, DeviceFileKind::Qb, serial, false))
        WriteDeviceField(path, DeviceFileKind::Qb, r, kMskDetectRequestOffset, std::string_view("+"));
    }
    for (int poll = 0; poll < kMskPolls; ++poll) {
      std::ifstream in(msk, std::ios::binary);
      char bytes[2];
      if (in && in.read(bytes, 2)) {
        value1 = static_cast<std::uint8_t>(bytes[0]);
        value2 = static_cast<std::uint8_t>(bytes[1]);
        break;
      }
      if (poll + 1 < kMskPolls) request.form.Options.clock->SleepFor(request.form.Options.mskPollInterval);
    }
  }
  WriteField(request.connection, std::to_string(value1), kValueWidth);
  WriteField(request.connection, std::to_string(value2), kValueWidth);
}

void ServeDeleteDevice(Request& request) {
  std::string serial = ReadField(request.connection, kSerialWidth);
  if (serial.size() < 9) return;
  DeviceFileKind kind;
  switch (serial[8]) {
    case 'B': kind = DeviceFileKind::Qb; break;
    case 'T': kind = DeviceFileKind::Qt; break;
    case 'C': kind = DeviceFileKind::Qc; break;
    case 'M':
    case '7': kind = DeviceFileKind::Qms; break;
    default: return;
  }
  std::filesystem::path path = FileOf(request, kind);
  auto file = ReadDeviceFile(path, kind);
  if (!file) return;
  std::vector<std::size_t> records = Matches(*file, kind, serial, false);
  if (records.empty()) return;
  std::size_t r = records.front();
  if (!WriteDeviceField(path, kind, r, kSerialOffset, std::string(kDeviceSerialLength, ' '))) return;
  // A freed record keeps no names, QMS included, so a later device starts clean.
  const std::string blankName(kLineNameWidth, ' ');
  for (std::size_t k = 0; k < LayoutOf(kind).lineSlots; ++k)
    if (auto offset = LineNameOffset(kind, k)) WriteDeviceField(path, kind, r, *offset, blankName);
}

void RegisterDeviceRequests(RequestTable& table) {
  table.Register('c', AccessLevel::LoggedIn, ServeSetChannelMark, FixedSize(kSerialWidth + kChannelWidth + kMarkWidth));
  table.Register('k', AccessLevel::ChangeSettings, ServeWriteDeviceValues, FixedSize(kSerialWidth + kValuesWidth));
  table.Register('o', AccessLevel::ChangeSettings, ServeLineNames, LineNamesSize);
  table.Register('p', AccessLevel::ChangeSettings, ServeReadDeviceValues, FixedSize(kSerialWidth));
  table.Register('q', AccessLevel::ChangeSettings, ServeDeleteDevice, FixedSize(kSerialWidth));
}

}  // namespace vl::server
