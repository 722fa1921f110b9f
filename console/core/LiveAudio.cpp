#include "console/core/LiveAudio.h"

#include "console/core/ALaw.h"
#include "console/core/ConsoleRequests.h"

namespace vl::console {

void ListenGate::Set() {
  {
    MutexLock lock(mutex_);
    set_ = true;
  }
  changed_.NotifyAll();
}

void ListenGate::Reset() {
  MutexLock lock(mutex_);
  set_ = false;
}

bool ListenGate::WaitFor(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!set_)
    if (!changed_.WaitUntil(mutex_, until)) return set_;
  return true;
}

bool ListenGate::IsSet() const {
  MutexLock lock(mutex_);
  return set_;
}

std::size_t LiveChunkSize(bool qt) { return qt ? 8000 : 16000; }

void PlayLiveAudio(FieldConnection& stream, LiveListenState& state, AudioOutput& output,
                   const std::atomic<bool>& stopping) {
  bool qt = state.qt.load();
  std::uint64_t mine = 0;
  {
    MutexLock lock(state.playbackMutex);
    mine = ++state.playback;
    output.Open(qt);
  }
  std::string chunk(LiveChunkSize(qt), '\0');
  while (!stopping.load()) {
    try {
      stream.ReadExact(chunk.data(), chunk.size());
    } catch (const ConnectionError&) {
      break;
    }
    if (!state.active.load()) break;
    std::string pcm = qt ? chunk : DecodeALaw(chunk);
    MutexLock lock(state.playbackMutex);
    if (state.playback != mine) break;
    output.Play(pcm);
  }
  MutexLock lock(state.playbackMutex);
  if (state.playback != mine) return;
  output.Close();
  state.gate.Set();
}

std::string LineKey(std::string_view serial, std::string_view lineNumber) {
  std::string key(serial);
  if (serial.size() > 8 && serial[8] == 'C') {
    static constexpr const char* kCodes[] = {"11", "12", "21", "22", "31", "32", "41", "42"};
    if (lineNumber.size() == 1 && lineNumber[0] >= '1' && lineNumber[0] <= '8')
      key += kCodes[lineNumber[0] - '1'];
    return key;
  }
  return key + std::string(lineNumber);
}

void StartListening(LiveListenState& state, std::string_view serial, std::string_view lineKey,
                    const RequestSender& send, std::chrono::milliseconds gateWait) {
  state.gate.WaitFor(gateWait);
  state.qt = serial.size() > 8 && serial[8] == 'T';
  state.active = true;
  send(ListenStartRequest(lineKey), false);
}

void StopListening(LiveListenState& state, AudioOutput* output, const RequestSender& send) {
  state.gate.Reset();
  if (output != nullptr) output->Reset();
  // A failed stop request still ends the playback at its next chunk.
  try {
    send(ListenStopRequest(), true);
  } catch (...) {
    state.active = false;
    throw;
  }
  state.active = false;
}

}  // namespace vl::console
