// Where the playback window sends decoded audio: the sound output through QAudioSink, or a
// null sink that takes the samples by a clock of its own (no sound device; tests).
#pragma once

#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace vl::console {

class PlaybackSink : public QObject {
  Q_OBJECT
 public:
  // Starts pulling interleaved 16-bit samples from source, at its current position.
  virtual void Start(QIODevice* source, int rate, int channels) = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  // Audio played since Start, in microseconds.
  virtual qint64 PlayedUs() const = 0;

 signals:
  // The source is exhausted and what was taken from it has been played.
  void Drained();
};

// Takes the samples as a sound device would, without one: `speed` times real time (0:
// everything at its first tick).
class NullPlaybackSink : public PlaybackSink {
  Q_OBJECT
 public:
  explicit NullPlaybackSink(double speed = 1.0);
  void Start(QIODevice* source, int rate, int channels) override;
  void Suspend() override;
  void Resume() override;
  void Stop() override;
  qint64 PlayedUs() const override;
  // Bytes taken from sources since construction.
  qint64 BytesTaken() const { return taken_; }

 private:
  void Tick();

  double speed_;
  QTimer timer_;
  QElapsedTimer clock_;
  QIODevice* source_ = nullptr;
  int bytesPerSecond_ = 0;
  qint64 startedBytes_ = 0;   // taken since Start
  qint64 elapsedBeforeUs_ = 0;  // clock time of earlier runs since Start (suspend)
  qint64 taken_ = 0;
};

// The default sound output; without one it behaves as a NullPlaybackSink at real time.
class QtPlaybackSink : public PlaybackSink {
  Q_OBJECT
 public:
  QtPlaybackSink();
  ~QtPlaybackSink() override;
  void Start(QIODevice* source, int rate, int channels) override;
  void Suspend() override;
  void Resume() override;
  void Stop() override;
  qint64 PlayedUs() const override;

 private:
  std::unique_ptr<QAudioSink> sink_;
  NullPlaybackSink fallback_;
  bool useFallback_ = false;
  QIODevice* source_ = nullptr;
};

using PlaybackSinkFactory = std::function<std::unique_ptr<PlaybackSink>()>;

}  // namespace vl::console
