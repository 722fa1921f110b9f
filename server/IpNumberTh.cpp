#include "server/IpNumberTh.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/platform/Cp1251.h"
#include "common/platform/WholeFile.h"
#include "server/LinePushes.h"
#include "server/ServerForm.h"

namespace vl::server {
namespace {

constexpr std::size_t kMaxAnsiName = 259;
constexpr std::size_t kIpRecordSize = 107;

// Up to max bytes of the file; nullopt when it cannot be opened (it stays for a later try).
std::optional<std::string> ReadUpTo(const std::string& path, std::size_t max) {
  std::error_code ec;
  return ReadFileStart(path, max, ec);
}

void Remove(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

IncNumbCon::IncNumbCon(ServerForm& form, std::string serial, std::int32_t lineIndex, Clock* clock)
    : TThread(clock), form_(form), serial_(std::move(serial)), lineIndex_(lineIndex) {}

IncNumbCon::~IncNumbCon() { TerminateAndWait(); }

void IncNumbCon::Execute() {
  const std::string line = std::to_string(lineIndex_ + 1);
  while (!Terminated()) {
    {
      MutexLock ringing(form_.RingingLock);
      auto& lines = form_.RingingLines;
      auto it = std::find_if(lines.begin(), lines.end(),
                             [&](const incqt& e) { return e.DeviceSerial == serial_ && e.LineIndex == lineIndex_; });
      if (it == lines.end()) return;
      it->InCall = !it->InCall;
      BroadcastPush(form_, it->InCall ? CallBeginPush(serial_, line) : CallEndPush(false, serial_, line),
                    PushAck::Read);
    }
    if (WaitForTerminate(kPhase)) return;
  }
}

IpNumberTh::IpNumberTh(ServerForm& form, std::string folder, Clock* clock)
    : FolderWatcherThread("IpNumberTh", folder, WatchFilter::LastWrite, WatchOptions{.subfolders = true}),
      form_(form),
      folder_(std::move(folder)),
      blinkClock_(clock) {}

IpNumberTh::~IpNumberTh() {
  TerminateAndWait();
  std::vector<std::unique_ptr<IncNumbCon>> blinkers;
  {
    MutexLock lock(mutex_);
    blinkers.swap(blinkers_);
  }
  blinkers.clear();  // each stops and joins its thread
}

std::int32_t IpNumberTh::SyncMode() {
  MutexLock settings(form_.SettingsLock);
  return form_.Settings.SyncMode;
}

void IpNumberTh::StartBlinker(const std::string& serial, std::int32_t lineIndex) {
  MutexLock lock(mutex_);
  std::erase_if(blinkers_, [](const std::unique_ptr<IncNumbCon>& b) { return b->Finished(); });
  if (Terminated()) return;
  blinkers_.push_back(std::make_unique<IncNumbCon>(form_, serial, lineIndex, blinkClock_));
  blinkers_.back()->Resume();
}

void IpNumberTh::Rescan() {
  for (const std::string& name : FilesOldestFirst(folder_, [](std::string_view) { return true; })) OnNumberFile(name);
}

void IpNumberTh::OnNumberFile(const std::string& diskName) {
  const std::string name = Utf8ToCp1251(diskName);
  if (name.size() <= 9 || name.size() > kMaxAnsiName) return;
  const std::string path = folder_ + "/" + diskName;

  if (StartsWith(name, "ip")) {
    std::optional<std::string> record = ReadUpTo(path, kIpRecordSize);
    if (!record) return;
    Remove(path);
    if (record->size() == kIpRecordSize) BroadcastPush(form_, IpNumberPush(*record), PushAck::NotRead);
    return;
  }
  if (name.size() < 24) return;
  const std::string serial = name.substr(8, 15);
  const std::string code(1, name[23]);

  if (StartsWith(name, "numberqt")) {
    std::optional<std::string> bytes = ReadUpTo(path, 256);
    if (!bytes) return;
    Remove(path);
    if (bytes->empty()) return;
    std::size_t length = static_cast<unsigned char>((*bytes)[0]);
    std::string text = bytes->substr(1, length);
    if (text.empty() || SyncMode() != 0) return;
    BroadcastPush(form_, NumberPush(serial, code, text.substr(1), "", text[0] == 'i' ? "1" : "0"), PushAck::NotRead);
    return;
  }
  const bool ringing = StartsWith(name, "iumberqt");
  const bool lineFree = StartsWith(name, "mumberqt");
  if (!ringing && !lineFree) return;
  Remove(path);
  if (code[0] < '0' || code[0] > '9' || SyncMode() != 0) return;
  const std::int32_t index = code[0] - '0';

  MutexLock lock(form_.RingingLock);
  auto& lines = form_.RingingLines;
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const incqt& e) { return e.DeviceSerial == serial && e.LineIndex == index; });
  if (ringing) {
    if (it != lines.end()) return;
    lines.push_back(incqt{serial, index, false});
    StartBlinker(serial, index);
  } else {
    if (it != lines.end()) lines.erase(it);
    BroadcastPush(form_, CallEndPush(true, serial, std::to_string(index + 1)), PushAck::Read);
  }
}

}  // namespace vl::server
