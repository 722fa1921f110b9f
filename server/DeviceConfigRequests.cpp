#include "server/DeviceConfigRequests.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ConfigBlocks.h"
#include "common/ConsoleField.h"
#include "common/DeviceCommandFile.h"
#include "common/Names.h"
#include "common/SmallFile.h"
#include "common/platform/Clock.h"
#include "common/platform/DurableFile.h"
#include "common/platform/ExchangeFile.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSerialWidth = 30;
constexpr std::chrono::milliseconds kPollInterval{50};
// Larger than any configuration file the service writes.
constexpr std::size_t kMaxConfigFile = 4096;
constexpr std::uint8_t kQmsCommandPreamble[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::size_t kQ7yBlockBytes = kQmsConfigHeadSize;  // taken from the 246 received

// What a name stood for when a command was written: absent, or a file of this identity, size
// and modification time. A rename into place or any rewrite changes one of them.
struct FileState {
  std::optional<FileIdentity> identity;
  fs::file_time_type modified{};

  static FileState Of(const fs::path& path) {
    FileState s;
    s.identity = IdentifyFile(path);
    std::error_code ec;
    if (s.identity) s.modified = fs::last_write_time(path, ec);
    return s;
  }
  // True when the name now holds a file that was not there in this state.
  bool ChangedTo(const FileState& now) const {
    if (!now.identity) return false;
    if (!identity) return true;
    return !identity->SameFile(*now.identity) || identity->size != now.identity->size || modified != now.modified;
  }
};

// Waits until the file at path is fresh against before, up to the configured deadline.
bool WaitForFresh(const Request& request, const fs::path& path, const FileState& before) {
  Clock& clock = SystemClock::Instance();
  const auto deadline = clock.Now() + request.form.Options.configWait;
  for (;;) {
    if (before.ChangedTo(FileState::Of(path))) return true;
    if (clock.Now() >= deadline) return false;
    clock.SleepFor(kPollInterval);
  }
}

fs::path ServiceFolder(const Request& request) {
  return fs::path(request.form.ManagerFolder).parent_path() / std::string(names::kServiceFolder);
}
fs::path ManagerFile(const Request& request, std::string_view name) {
  return fs::path(request.form.ManagerFolder) / std::string(name);
}

std::vector<std::uint8_t> ReadRaw(Request& request, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  request.connection.ReadExact(reinterpret_cast<char*>(bytes.data()), n);
  return bytes;
}

void WriteRaw(Request& request, std::span<const std::uint8_t> bytes) {
  request.connection.WriteAll(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes the command file; false (logged) when it cannot be written.
bool WriteCommand(const Request& request, const std::string& name, std::span<const std::uint8_t> content) {
  if (auto ec = WriteExchangeFile(ServiceFolder(request) / name, content)) {
    Log("devices", name + ": cannot write the command file: " + ec.message());
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> ReadConfig(const fs::path& path) {
  auto bytes = ReadSmallFile(path.string(), kMaxConfigFile);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

ConfigReadReply BuildConfigReadReply(char family, std::span<const std::uint8_t> config) {
  ConfigReadReply reply{};
  // The reply leaves out the device MAC (file bytes 0..5): the console keeps its own.
  auto copy = [&](std::size_t to, std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count && from + i < config.size(); ++i) reply[to + i] = config[from + i];
  };
  if (family == 'M' || family == '7') {
    reply[0] = 'Q', reply[1] = 'M', reply[2] = 'S', reply[3] = '-', reply[4] = 0, reply[5] = 1;
    copy(6, 6, 39);
  } else if (family == 'T') {
    reply[0] = 1;
    copy(1, 6, 26);
  }
  return reply;
}

void ServeWriteDeviceConfig(Request& request) {
  const std::string serial = ReadField(request.connection, kSerialWidth);
  const std::uint8_t failed[2] = {0, 0};
  const auto name = DeviceCommandFileName(DeviceCommand::Write, serial);
  if (!name) {
    Log("devices", request.peerAddress + ": configuration write for a malformed serial refused");
    return WriteRaw(request, failed);
  }
  const char family = serial[8];
  std::vector<std::uint8_t> command;
  fs::path result = ManagerFile(request, serial);
  switch (family) {
    case 'T':
    case 'B':
    case 'C':
      command = ReadRaw(request, kProgramCommandSize);
      break;
    case 'M': {
      auto block = ReadRaw(request, kQmsConfigBlockSize);
      command.assign(std::begin(kQmsCommandPreamble), std::end(kQmsCommandPreamble));
      command.insert(command.end(), block.begin(), block.end());
      break;
    }
    case '7': {
      auto block = ReadRaw(request, kQmsConfigBlockSize);
      command.assign(block.begin(), block.begin() + kQ7yBlockBytes);
      command.resize(kQ7yCommandSize, 0);
      result = ManagerFile(request, names::kWriteDoneFlag);
      break;
    }
    default:
      // No block follows and no device of that family takes one.
      return WriteRaw(request, failed);
  }
  const FileState before = FileState::Of(result);
  if (!WriteCommand(request, *name, command)) return WriteRaw(request, failed);
  const std::uint8_t reply[2] = {static_cast<std::uint8_t>(WaitForFresh(request, result, before) ? 1 : 0), 0};
  if (!reply[0]) Log("devices", serial + ": no answer to the configuration write");
  WriteRaw(request, reply);
}

void ServeReadDeviceConfig(Request& request) {
  const std::string serial = ReadField(request.connection, kSerialWidth);
  const ConfigReadReply none{};
  const auto name = DeviceCommandFileName(DeviceCommand::Read, serial);
  if (!name) {
    Log("devices", request.peerAddress + ": configuration read for a malformed serial refused");
    return WriteRaw(request, none);
  }
  const char family = serial[8];
  const fs::path config = ManagerFile(request, serial);
  const FileState before = FileState::Of(config);
  // The service does not interpret the content.
  const std::vector<std::uint8_t> content(serial.begin(), serial.end());
  if (!WriteCommand(request, *name, content)) return WriteRaw(request, none);
  // QBX and QCX answers reach the consoles by the details push only.
  if (family != 'T' && family != 'M' && family != '7') return WriteRaw(request, none);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (WaitForFresh(request, config, before)) bytes = ReadConfig(config);
  if (!bytes) {
    Log("devices", serial + ": no answer to the configuration read");
    return WriteRaw(request, none);
  }
  WriteRaw(request, BuildConfigReadReply(family, *bytes));
}

void ServeSearchDevices(Request& request) {
  const std::uint8_t content[1] = {1};
  WriteCommand(request, *DeviceCommandFileName(DeviceCommand::Search, names::kSearchSerial), content);
}

void RegisterDeviceConfigRequests(RequestTable& table) {
  table.Register('x', AccessLevel::ChangeSettings, ServeReadDeviceConfig);
  table.Register('y', AccessLevel::ChangeSettings, ServeWriteDeviceConfig);
  table.Register('3', AccessLevel::LoggedIn, ServeSearchDevices);
}

}  // namespace vl::server
