#include "service/CommandFiles.h"

#include <algorithm>

#include "common/ConfigBlocks.h"
#include "common/DeviceCommandFile.h"
#include "common/Names.h"
#include "common/SmallFile.h"
#include "service/ServiceLog.h"

namespace vl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWho = "VLService";
// Larger than any command file: a bigger one is refused unread.
constexpr std::size_t kMaxCommandFile = 4096;

struct Target {
  char family;            // the serial's 9th character
  std::size_t writeSize;  // the whole command file of a write
};

constexpr Target kTargets[] = {
    {'T', kProgramCommandSize}, {'B', kProgramCommandSize}, {'C', kProgramCommandSize},
    {'M', kQmsProgramCommandSize}, {'7', kQ7yCommandSize},
};

const Target* TargetOf(const std::string& serial) {
  for (const Target& t : kTargets)
    if (serial[8] == t.family) return &t;
  return nullptr;
}

}  // namespace

CommandFileHandler::CommandFileHandler(fs::path folder, CommandTargets targets, LogSink log)
    : folder_(std::move(folder)), targets_(std::move(targets)), log_(std::move(log)), deviceLock_(names::kDeviceLock) {}

void CommandFileHandler::Log(std::string_view message) {
  if (log_) log_(kWho, message);
}

std::vector<std::string> CommandFileHandler::Scan() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() == kDeviceCommandNameSize && name[0] != '.') out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void CommandFileHandler::Handle(const std::vector<std::string>& names,
                                const std::function<std::vector<std::string>()>& more) {
  // Command names in their order, each once (a file may be both written and found by a scan).
  std::vector<std::string> batch;
  auto add = [&batch](const std::vector<std::string>& list) {
    for (const auto& n : list)
      if (ParseDeviceCommandFileName(n) && std::find(batch.begin(), batch.end(), n) == batch.end())
        batch.push_back(n);
  };
  add(names);
  if (batch.empty()) return;  // the folder's other files do not take the lock
  std::vector<fs::path> handled;
  {
    NamedMutexGuard guard(deviceLock_);
    if (!guard.OwnsLock()) {
      Log("Ошибка блокировки обмена с устройствами: " + deviceLock_.Error().message());
      return;
    }
    if (more) add(more());
    for (const auto& name : batch) {
      // Each file is moved out of the way before it is read, so an order of the same name that
      // VLHttp drops meanwhile is a file of its own, with its own notice, never deleted unread.
      const fs::path taken = folder_ / ("." + name + ".taken");
      std::error_code ec;
      fs::rename(folder_ / name, taken, ec);
      if (ec == std::errc::no_such_file_or_directory) {
        Log("Файл команды " + PrintableForLog(name) + ": файла уже нет; команда не выполнена");
        continue;
      }
      handled.push_back(ec ? folder_ / name : taken);
      HandleOne(name, handled.back());
    }
  }
  for (const auto& path : handled) {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

void CommandFileHandler::HandleOne(const std::string& name, const fs::path& path) {
  const auto parsed = ParseDeviceCommandFileName(name);
  const std::string& serial = parsed->Serial;
  const char command = parsed->Command;
  const std::string shown = "Файл команды " + PrintableForLog(name) + ": ";

  const Target* target = TargetOf(serial);
  if (!target) return Log(shown + "неизвестное семейство устройства");
  if (command != 'c' && command != 'r' && !(command == 'a' && target->family == '7'))
    return Log(shown + "неизвестная команда");

  std::vector<std::uint8_t> block;
  if (command == 'c') {
    auto bytes = ReadSmallFile(path.string(), kMaxCommandFile);
    if (!bytes) return Log(shown + "не читается (" + bytes.error() + "); команда не выполнена");
    if (bytes->size() != target->writeSize)
      return Log(shown + "размер " + std::to_string(bytes->size()) + " байт, ожидается " +
                 std::to_string(target->writeSize) + "; команда не выполнена");
    block.assign(bytes->begin(), bytes->end());
  }

  if (target->family == '7') {
    if (command == 'a') {
      if (targets_.search) targets_.search();
      return;
    }
    if (!targets_.q7y) return Log(shown + "обмен с Q7Y ещё не доступен");
    std::span<const std::uint8_t> parameters(block.data(), block.empty() ? 0 : kQ7yParamBlockSize);
    if (!targets_.q7y(serial, command, parameters)) Log(shown + "устройство Q7Y не найдено");
    return;
  }

  auto load = [&](ConfigRequests& requests) {
    if (command == 'c')
      requests.RequestWrite(block);
    else
      requests.RequestRead();
  };
  if (!targets_.configurable || !targets_.configurable(serial, load))
    Log(shown + "нет работающего потока устройства с настройкой");
}

QMSWriteThread::QMSWriteThread(fs::path folder, CommandTargets targets, LogSink log)
    : watch_(folder.string(), WatchFilter::LastWrite),
      handler_(std::move(folder), std::move(targets), log),
      log_(std::move(log)) {}

QMSWriteThread::~QMSWriteThread() { TerminateAndWait(); }

std::vector<std::string> QMSWriteThread::Drain() {
  std::vector<std::string> names;
  WatchRecord record;
  for (;;) {
    switch (watch_.Next(record, std::chrono::milliseconds(0))) {
      case WatchStatus::Record:
        names.push_back(record.name);
        break;
      case WatchStatus::Overflow: {
        auto all = handler_.Scan();
        names.insert(names.end(), all.begin(), all.end());
        break;
      }
      case WatchStatus::Timeout:
      case WatchStatus::Stopped:
      case WatchStatus::Failed:
        return names;
    }
  }
}

void QMSWriteThread::Execute() {
  // Orders written before the watch began, and those noticed meanwhile.
  handler_.Handle(handler_.Scan(), [this] { return Drain(); });
  WatchRecord record;
  while (!Terminated()) {
    std::vector<std::string> names;
    switch (watch_.Next(record)) {
      case WatchStatus::Record:
        names.push_back(record.name);
        break;
      case WatchStatus::Overflow:
        names = handler_.Scan();
        break;
      case WatchStatus::Timeout:
        continue;
      case WatchStatus::Stopped:
        return;
      case WatchStatus::Failed:
        if (log_) log_(kWho, "Наблюдение за папкой команд прекращено: " + watch_.Error().message());
        return;
    }
    handler_.Handle(names, [this] { return Drain(); });
  }
}

}  // namespace vl
