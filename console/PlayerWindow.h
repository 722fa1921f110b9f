// The playback window (Form4): a recording decoded to 16-bit samples, played through a
// PlaybackSink, with a track bar to seek, play, pause and stop buttons and the position.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "console/PlaybackSink.h"

namespace vl::console {

class PlayerWindow : public QWidget {
  Q_OBJECT
 public:
  PlayerWindow(QWidget* parent, PlaybackSinkFactory sinkFactory);
  ~PlayerWindow() override;

  // Decodes a recording and starts playing it from its beginning; false when the file
  // cannot be read or its format is not one we decode (nothing plays then).
  bool OpenAndPlay(const std::filesystem::path& file);
  // Stops and forgets the recording (the file may be written again).
  void CloseFile();

  void Play();
  void Pause();  // pauses, or goes on when paused
  void Stop();
  void SeekMs(qint64 ms);

  qint64 DurationMs() const;
  qint64 PositionMs() const;
  bool Playing() const { return playing_; }
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }
  qint64 SampleBytes() const { return pcm_.size(); }
  // Sample bytes handed to the sink by the current playback.
  qint64 BytesPlayed() const { return buffer_.isOpen() ? buffer_.pos() : 0; }

 signals:
  void ReachedEnd();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartSinkAt(qint64 ms);
  void OnTimer();
  void OnDrained();
  void ShowPosition(qint64 ms);
  void SetTrack(qint64 ms);

  PlaybackSinkFactory factory_;
  std::unique_ptr<PlaybackSink> sink_;
  QSlider* trackBar1_;
  QWidget* player_;
  QPushButton* play_;
  QPushButton* pause_;
  QPushButton* stop_;
  QLabel* label1_;
  QTimer* timer1_;
  bool trackByUser_ = false;

  QByteArray pcm_;
  QBuffer buffer_;
  int rate_ = 0;
  int channels_ = 0;
  qint64 offsetMs_ = 0;  // where the current run of the sink started
  bool playing_ = false;
  bool paused_ = false;
  bool atEnd_ = false;
};

}  // namespace vl::console
