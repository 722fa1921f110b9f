// Live audio to the default sound output: the playback thread queues PCM, the sink pulls it.
// Without a sound device the audio is counted and dropped.
#pragma once

#include <QAudioSink>
#include <QIODevice>
#include <QObject>
#include <atomic>
#include <deque>
#include <memory>

#include "common/platform/Mutex.h"
#include "console/core/LiveAudio.h"

namespace vl::console {

class PcmQueue : public QIODevice {
  Q_OBJECT
 public:
  void Push(std::string_view pcm);
  void Clear();
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  mutable Mutex mutex_;
  std::string buffer_ GUARDED_BY(mutex_);
};

class QtAudioOutput : public QObject, public AudioOutput {
  Q_OBJECT
 public:
  QtAudioOutput();
  ~QtAudioOutput() override;
  void Open(bool qt) override;
  void Play(std::string_view pcm) override;
  void Close() override;
  void Reset() override;
  // Bytes handed to the output since the program started.
  std::uint64_t BytesPlayed() const { return played_; }
  bool IsOpen() const { return open_; }

 private:
  PcmQueue queue_;
  std::unique_ptr<QAudioSink> sink_;  // main thread only
  std::atomic<std::uint64_t> played_{0};
  std::atomic<bool> open_{false};
};

}  // namespace vl::console
