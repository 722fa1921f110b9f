// Live listening: the gate that orders one listening after the other, the flags the
// window and the push listener share, the playback of an "e" push's audio, and the
// start and stop requests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"
#include "common/platform/Mutex.h"

namespace vl::console {

// A manual-reset event.
class ListenGate {
 public:
  explicit ListenGate(bool set) : set_(set) {}
  void Set();
  void Reset();
  // True when set within the time-out.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool IsSet() const;

 private:
  mutable Mutex mutex_;
  ConditionVariable changed_;
  bool set_ GUARDED_BY(mutex_);
};

struct LiveListenState {
  std::atomic<bool> active{false};  // the playback goes on only while set
  std::atomic<bool> qt{false};      // QT lines send 8-bit PCM mono, the others A-law stereo
  ListenGate gate{true};            // set whenever no playback runs
  // The output has one owner: the newest playback. An older one whose stream has not ended
  // yet stops at its next chunk and leaves the output and the gate to the newer one.
  Mutex playbackMutex;
  std::uint64_t playback GUARDED_BY(playbackMutex) = 0;  // number of the newest playback
};

// Where the playback's sound goes. Open and Close come from the playback thread; Reset
// (drop what is queued) from the window's thread.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // qt: 8000 Hz 8-bit unsigned mono; otherwise 8000 Hz 16-bit stereo.
  virtual void Open(bool qt) = 0;
  virtual void Play(std::string_view pcm) = 0;
  virtual void Close() = 0;
  virtual void Reset() = 0;
};

// One second of audio per read: 8000 bytes for QT, 16000 for the others.
std::size_t LiveChunkSize(bool qt);

// Plays the stream of one "e" push until the listening stops, the stream ends, a newer
// playback begins or `stopping` is set; then, unless a newer one has taken over, closes
// the output and sets the gate.
void PlayLiveAudio(FieldConnection& stream, LiveListenState& state, AudioOutput& output,
                   const std::atomic<bool>& stopping);

// The line key of ListenStartRequest for a row: the serial directly followed by the line
// code ("11".."42" from line 1..8 for QC devices, the line number for the others).
std::string LineKey(std::string_view serial, std::string_view lineNumber);

// Start: waits for the gate (at most gateWait), sets the flags, sends "l" with the key.
// Stop: resets the gate and the output, sends "s" and reads its answer, clears `active`.
// `send` performs one request (bytes, whether a 1-byte answer is read) and throws
// ConnectionError on failure.
using RequestSender = std::function<void(std::string_view bytes, bool readAnswer)>;
void StartListening(LiveListenState& state, std::string_view serial, std::string_view lineKey,
                    const RequestSender& send,
                    std::chrono::milliseconds gateWait = std::chrono::milliseconds(3000));
void StopListening(LiveListenState& state, AudioOutput* output, const RequestSender& send);

}  // namespace vl::console
