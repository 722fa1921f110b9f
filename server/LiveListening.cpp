#include "server/LiveListening.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "common/ByteCoding.h"
#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/RecordingName.h"
#include "common/platform/Cp1251.h"
#include "common/platform/File.h"
#include "common/platform/Mutex.h"
#include "common/platform/WatchFolder.h"
#include "server/PushSender.h"
#include "server/ServerForm.h"

namespace vl::server {
namespace {

constexpr std::size_t kLineKeyWidth = 30;
constexpr std::size_t kSerialLength = 15;
constexpr std::uint16_t kG729Tag = 131;
// How often a listener with nothing to send looks whether its console is still there, and
// how long a new "l" waits for the listener of a vanished console at its address to end.
constexpr std::chrono::milliseconds kAliveCheck{250};
constexpr std::chrono::milliseconds kReplaceWait{2000};

// One listener, shared by its thread and the entry's StopEvent.
struct ListenState {
  std::atomic<bool> stopped{false};
  std::shared_ptr<WatchFolder> watch;
};

// The entry's StopEvent; also tells a listener which entry is its own.
struct ListenStop {
  std::shared_ptr<ListenState> state;
  void operator()() const {
    state->stopped = true;
    if (state->watch) state->watch->Stop();
  }
};

bool OwnsEntry(const Online& entry, const std::shared_ptr<ListenState>& state) {
  const ListenStop* stop = entry.StopEvent.target<ListenStop>();
  return stop && stop->state == state;
}

bool HasEntry(ServerForm& form, const std::string& address) {
  MutexLock lock(form.ListenLock);
  return std::any_of(form.ListenSessions.begin(), form.ListenSessions.end(),
                     [&](const Online& e) { return e.ConsoleAddress == address; });
}

// Adds the listener's entry unless the address has one.
bool AddEntry(ServerForm& form, const std::string& address, const std::shared_ptr<ListenState>& state) {
  MutexLock lock(form.ListenLock);
  for (const Online& e : form.ListenSessions)
    if (e.ConsoleAddress == address) return false;
  form.ListenSessions.push_back(Online{address, ListenStop{state}});
  return true;
}

void RemoveOwnEntry(ServerForm& form, const std::shared_ptr<ListenState>& state) {
  MutexLock lock(form.ListenLock);
  std::erase_if(form.ListenSessions, [&](const Online& e) { return OwnsEntry(e, state); });
}

std::uint16_t FormatTag(const File& file) {
  unsigned char tag[2];
  if (file.ReadExactAt(20, tag, 2)) return 0;
  return DecodeLe16(tag);
}

}  // namespace

std::size_t ListenChunkSize(std::string_view serial) {
  return serial.size() > 8 && serial[8] == 'T' ? 8000 : 16000;
}

bool ListenNameMatches(std::string_view name, std::string_view serial, std::string_view lineCode) {
  FormatResult<RecordingName> recording = ParseRecordingName(name);
  return recording && recording->serial == serial && recording->line == lineCode;
}

std::optional<std::string> ReadRecordingTail(const std::string& path, std::size_t chunkSize,
                                             RecordingTailState& state) {
  if (state.First) state.LastSize = 0;
  state.First = false;
  std::error_code error;
  File file = File::Open(path, FileAccess::Read, error);
  FileStatus status;
  if (!file || file.Status(status)) return std::nullopt;
  std::optional<std::string> chunk;
  const std::uint64_t size = status.size;
  if (size != state.LastSize && size > chunkSize + 43 && FormatTag(file) != kG729Tag) {
    std::uint64_t take = state.LastSize == 0 ? chunkSize : std::min<std::uint64_t>(size - state.LastSize, chunkSize);
    std::string bytes(chunkSize, '\0');
    if (!file.ReadExactAt(size - take, bytes.data(), take)) chunk = std::move(bytes);
  }
  state.LastSize = size;
  return chunk;
}

void ServeListenStart(Request& request) {
  ServerForm& form = request.form;
  std::string key = ReadField(request.connection, kLineKeyWidth);
  std::string serial = key.substr(0, std::min(key.size(), kSerialLength));
  std::string lineCode = key.size() > kSerialLength ? key.substr(kSerialLength) : std::string();
  const std::size_t chunkSize = ListenChunkSize(serial);

  // Watching before "e" goes out: the console hears what is written from then on.
  const std::string tempData = form.ManagerPath(names::kTempData);
  auto state = std::make_shared<ListenState>();
  state->watch = std::make_shared<WatchFolder>(tempData, WatchFilter::LastWrite, WatchOptions{.subfolders = true});

  PushConnection push(form.Options);
  if (!push.Connect(request.peerAddress) || !push.SendField("e", 2)) return;

  // A listener of this address whose console has vanished ends within kAliveCheck.
  Clock& clock = *form.Options.clock;
  const auto deadline = clock.Now() + kReplaceWait;
  while (HasEntry(form, request.peerAddress) && clock.Now() < deadline)
    clock.SleepFor(std::chrono::milliseconds(20));
  if (!AddEntry(form, request.peerAddress, state)) return;

  RecordingTailState tail;
  WatchRecord record;
  while (!state->stopped) {
    WatchStatus status = state->watch->Next(record, kAliveCheck);
    if (state->stopped) break;
    if (status == WatchStatus::Failed) clock.SleepFor(kAliveCheck);
    if (status == WatchStatus::Record && ListenNameMatches(Utf8ToCp1251(record.name), serial, lineCode)) {
      std::optional<std::string> chunk = ReadRecordingTail(tempData + "/" + record.name, chunkSize, tail);
      if (chunk && !push.Send(*chunk)) break;
    }
    // The console never writes on its push connection; the command server shuts every request
    // connection down when the program ends (the console's own close of its side, after the
    // line key, ends one way only).
    if (push.Stream().PeerGone() || request.stream.HungUp()) break;
  }
  RemoveOwnEntry(form, state);
  push.Close();
}

void ServeListenStop(Request& request) {
  std::function<void()> stop;
  {
    MutexLock lock(request.form.ListenLock);
    auto& sessions = request.form.ListenSessions;
    auto it = std::find_if(sessions.begin(), sessions.end(),
                           [&](const Online& e) { return e.ConsoleAddress == request.peerAddress; });
    if (it != sessions.end()) {
      stop = std::move(it->StopEvent);
      sessions.erase(it);
    }
  }
  if (stop) stop();
  WriteField(request.connection, "1", 1);
}

void RegisterListenRequests(RequestTable& table) {
  table.Register('l', AccessLevel::OnlineListening, ServeListenStart, FixedSize(kLineKeyWidth));
  table.Register('s', AccessLevel::LoggedIn, ServeListenStop, FixedSize(0));
}

}  // namespace vl::server
