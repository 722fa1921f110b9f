#include "console/PlaybackSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>
#include <algorithm>

#include "console/core/ConsoleLog.h"

namespace vl::console {
namespace {
constexpr int kTickMs = 20;
}

NullPlaybackSink::NullPlaybackSink(double speed) : speed_(speed) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &NullPlaybackSink::Tick);
}

void NullPlaybackSink::Start(QIODevice* source, int rate, int channels) {
  source_ = source;
  bytesPerSecond_ = std::max(1, rate * channels * 2);
  startedBytes_ = 0;
  elapsedBeforeUs_ = 0;
  clock_.start();
  timer_.start();
}

void NullPlaybackSink::Suspend() {
  if (!timer_.isActive()) return;
  elapsedBeforeUs_ += clock_.nsecsElapsed() / 1000;
  timer_.stop();
}

void NullPlaybackSink::Resume() {
  if (source_ == nullptr || timer_.isActive()) return;
  clock_.start();
  timer_.start();
}

void NullPlaybackSink::Stop() {
  timer_.stop();
  source_ = nullptr;
}

qint64 NullPlaybackSink::PlayedUs() const {
  return bytesPerSecond_ ? startedBytes_ * 1000000 / bytesPerSecond_ : 0;
}

void NullPlaybackSink::Tick() {
  if (source_ == nullptr) return;
  qint64 want;
  if (speed_ <= 0) {
    want = source_->bytesAvailable();
  } else {
    qint64 us = elapsedBeforeUs_ + clock_.nsecsElapsed() / 1000;
    qint64 due = static_cast<qint64>(static_cast<double>(us) * speed_ * bytesPerSecond_ / 1000000.0);
    want = std::max<qint64>(0, due - startedBytes_);
  }
  char buffer[65536];
  while (want > 0) {
    qint64 n = source_->read(buffer, std::min<qint64>(want, sizeof buffer));
    if (n <= 0) break;
    want -= n;
    startedBytes_ += n;
    taken_ += n;
  }
  if (source_->atEnd()) {
    timer_.stop();
    source_ = nullptr;
    emit Drained();
  }
}

QtPlaybackSink::QtPlaybackSink() {
  connect(&fallback_, &PlaybackSink::Drained, this, &PlaybackSink::Drained);
}

QtPlaybackSink::~QtPlaybackSink() {
  if (sink_) sink_->stop();
}

void QtPlaybackSink::Start(QIODevice* source, int rate, int channels) {
  Stop();
  source_ = source;
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  useFallback_ = device.isNull() || !device.isFormatSupported(format);
  if (useFallback_) {
    Log("player", device.isNull() ? "no sound output; playing silently"
                                  : "the sound output refuses the format; playing silently");
    fallback_.Start(source, rate, channels);
    return;
  }
  sink_ = std::make_unique<QAudioSink>(device, format);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    // Handled later: the handler may drop the sink that is emitting.
    if (state == QAudio::IdleState && source_ && source_->atEnd())
      QMetaObject::invokeMethod(this, [this] { emit Drained(); }, Qt::QueuedConnection);
  });
  sink_->start(source);
  if (sink_->error() != QAudio::NoError) {
    Log("player", "the sound output failed; playing silently");
    sink_.reset();
    useFallback_ = true;
    fallback_.Start(source, rate, channels);
  }
}

void QtPlaybackSink::Suspend() {
  if (useFallback_) fallback_.Suspend();
  else if (sink_) sink_->suspend();
}

void QtPlaybackSink::Resume() {
  if (useFallback_) fallback_.Resume();
  else if (sink_) sink_->resume();
}

void QtPlaybackSink::Stop() {
  fallback_.Stop();
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
    sink_.reset();
  }
  source_ = nullptr;
}

qint64 QtPlaybackSink::PlayedUs() const {
  if (useFallback_) return fallback_.PlayedUs();
  return sink_ ? sink_->processedUSecs() : 0;
}

}  // namespace vl::console
