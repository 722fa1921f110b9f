#include "service/QtLineRecording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/RecordingName.h"
#include "common/WavHeader.h"

namespace vl {
namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial, int line) {
  return RecordingFileName(when, serial, std::to_string(line));
}

std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial,
                              std::string_view lineField) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  RecordingName name;
  name.mark = RecordingMark::InProgress;
  name.start = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  name.serial = std::string(serial);
  name.line = std::string(lineField);
  return BuildRecordingName(name).value_or(std::string());
}

QtLineRecording::QtLineRecording(std::filesystem::path tempData, std::string serial, int line, LogSink log,
                                 std::function<void(const std::filesystem::path&)> finished, Clock& clock)
    : tempData_(std::move(tempData)),
      serial_(std::move(serial)),
      line_(line),
      log_(std::move(log)),
      finished_(std::move(finished)),
      clock_(clock),
      ring_(new std::uint8_t[kRingSize]) {}

void QtLineRecording::StartWithAudio(std::span<const std::uint8_t> audio) { Create(audio, false); }

void QtLineRecording::StartEmpty() { Create({}, true); }

void QtLineRecording::Create(std::span<const std::uint8_t> audio, bool logFailure) {
  if (Open()) Finish();
  path_ = tempData_ / RecordingFileName(clock_.WallNow(), serial_, line_);
  total_ = audio.size();
  pending_ = 0;
  secondCount_ = 0;
  ringWritePos_ = 0;
  auto header = BuildPcmHeader(static_cast<std::uint32_t>(total_));
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  bool ok = fd >= 0 && WriteAll(fd, header.data(), header.size()) && WriteAll(fd, audio.data(), audio.size());
  if (fd >= 0) ::close(fd);
  // The path is kept all the same: the appends fail in turn and the finish still hands it on.
  if (!ok && logFailure && log_) log_(serial_, "Ошибка начала записи файла " + path_.string());
}

void QtLineRecording::AddSample(std::uint8_t sample) {
  if (!Open()) return;
  ring_[ringWritePos_] = sample;
  ringWritePos_ = (ringWritePos_ + 1) % kRingSize;
  if (pending_ < kRingSize) ++pending_;
  ++total_;
  if (++secondCount_ >= kAppendSamples) {
    Append("Ошибка записи файла ");
    secondCount_ = 0;
    pending_ = 0;
  }
}

bool QtLineRecording::Append(const char* failureMessage) {
  // The header may only count what reaches the file: samples lost to a failed append are not
  // counted again by the next one.
  int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    total_ -= pending_;
    if (log_) log_(serial_, failureMessage + path_.string());
    return false;
  }
  auto header = BuildPcmHeader(static_cast<std::uint32_t>(total_));
  std::size_t start = (ringWritePos_ + kRingSize - pending_) % kRingSize;
  std::size_t first = std::min(pending_, kRingSize - start);
  bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
            ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, ring_.get() + start, first) &&
            WriteAll(fd, ring_.get(), pending_ - first);
  ::close(fd);
  if (!ok) {
    total_ -= pending_;
    if (log_) log_(serial_, failureMessage + path_.string());
  }
  return ok;
}

void QtLineRecording::Finish() {
  if (!Open()) return;
  Append("Ошибка конца записи файла ");
  pending_ = 0;
  secondCount_ = 0;
  auto path = std::move(path_);
  path_.clear();
  if (finished_) finished_(path);
}

}  // namespace vl
