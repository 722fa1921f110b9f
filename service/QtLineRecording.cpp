#include "service/QtLineRecording.h"

#include "common/RecordingName.h"
#include "common/WavHeader.h"
#include "common/platform/File.h"

namespace vl {

std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial, int line) {
  return RecordingFileName(when, serial, std::to_string(line));
}

std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial,
                              std::string_view lineField) {
  const LocalTime t = ToLocalTime(when);
  RecordingName name;
  name.mark = RecordingMark::InProgress;
  name.start = {t.year, t.month, t.day, t.hour, t.minute, t.second};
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
  std::error_code ec;
  File file = File::Open(path_, FileAccess::Create, ec, 0660);
  const bool ok = file && !file.Write(header) && !file.Write(audio);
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
  std::error_code ec;
  File file = File::Open(path_, FileAccess::Update, ec);
  if (!file) {
    total_ -= pending_;
    if (log_) log_(serial_, failureMessage + path_.string());
    return false;
  }
  auto header = BuildPcmHeader(static_cast<std::uint32_t>(total_));
  std::size_t start = (ringWritePos_ + kRingSize - pending_) % kRingSize;
  std::size_t first = std::min(pending_, kRingSize - start);
  const bool ok = !file.WriteAt(0, header) && !file.SeekToEnd() &&
                 !file.Write(std::span(ring_.get() + start, first)) &&
                 !file.Write(std::span(ring_.get(), pending_ - first));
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
