#include "console/QtAudioOutput.h"

#include <QAudioFormat>
#include <QMediaDevices>
#include <QMetaObject>

namespace vl::console {
namespace {
// Two seconds of the larger format: a late reader drops the oldest audio.
constexpr std::size_t kMaxQueued = 64000;
}  // namespace

void PcmQueue::Push(std::string_view pcm) {
  MutexLock lock(mutex_);
  buffer_.append(pcm);
  if (buffer_.size() > kMaxQueued) buffer_.erase(0, buffer_.size() - kMaxQueued);
}

void PcmQueue::Clear() {
  MutexLock lock(mutex_);
  buffer_.clear();
}

qint64 PcmQueue::bytesAvailable() const {
  MutexLock lock(mutex_);
  return static_cast<qint64>(buffer_.size()) + QIODevice::bytesAvailable();
}

qint64 PcmQueue::readData(char* data, qint64 maxSize) {
  MutexLock lock(mutex_);
  qint64 n = std::min<qint64>(maxSize, static_cast<qint64>(buffer_.size()));
  std::memcpy(data, buffer_.data(), static_cast<std::size_t>(n));
  buffer_.erase(0, static_cast<std::size_t>(n));
  return n;
}

QtAudioOutput::QtAudioOutput() { queue_.open(QIODevice::ReadOnly); }

QtAudioOutput::~QtAudioOutput() {
  if (sink_) sink_->stop();
}

void QtAudioOutput::Open(bool qt) {
  queue_.Clear();
  open_ = true;
  QMetaObject::invokeMethod(this, [this, qt] {
    if (sink_) sink_->stop();
    sink_.reset();
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(qt ? 1 : 2);
    format.setSampleFormat(qt ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(&queue_);
  }, Qt::QueuedConnection);
}

void QtAudioOutput::Play(std::string_view pcm) {
  played_ += pcm.size();
  queue_.Push(pcm);
}

void QtAudioOutput::Close() {
  open_ = false;
  QMetaObject::invokeMethod(this, [this] {
    if (sink_) sink_->stop();
    sink_.reset();
    queue_.Clear();
  }, Qt::QueuedConnection);
}

void QtAudioOutput::Reset() { queue_.Clear(); }

}  // namespace vl::console
