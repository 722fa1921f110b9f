// One QT line's recording in progress: 8-bit PCM mono at 8000 Hz behind a 44-byte header in
// TempData. Samples collect in a ring and go to the file once a second (reopen, header with the
// sizes so far, audio at the end, close), so between appends the file is a valid WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/platform/Clock.h"
#include "service/RenFileThread.h"

namespace vl {

class QtLineRecording {
 public:
  static constexpr std::size_t kRingSize = 32000;
  static constexpr std::uint32_t kAppendSamples = 8000;

  // log gets (serial, message). finished gets the path of every recording the finish hands on
  // for its rename to mark '0'.
  QtLineRecording(std::filesystem::path tempData, std::string serial, int line, LogSink log,
                  std::function<void(const std::filesystem::path&)> finished, Clock& clock);

  bool Open() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t TotalSamples() const { return total_; }

  // Answered incoming call: the file starts with the audio collected since the last ring.
  void StartWithAudio(std::span<const std::uint8_t> audio);
  // Outgoing call or continuous mode: header only.
  void StartEmpty();
  // A sample of the open recording; every 8000th appends the last second.
  void AddSample(std::uint8_t sample);
  // Whatever is pending is written with the final sizes and the file is handed on.
  void Finish();

 private:
  void Create(std::span<const std::uint8_t> audio, bool logFailure);
  bool Append(const char* failureMessage);

  std::filesystem::path tempData_;
  std::string serial_;
  int line_;
  LogSink log_;
  std::function<void(const std::filesystem::path&)> finished_;
  Clock& clock_;

  std::filesystem::path path_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t ringWritePos_ = 0;
  std::size_t pending_ = 0;
  std::uint32_t secondCount_ = 0;
  std::uint64_t total_ = 0;
};

// Mark '3' name of a recording created at `when` (local time); empty for a bad serial.
std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial, int line);
// The same with the line field as written (QC and QCX: pair and side, "32").
std::string RecordingFileName(std::chrono::system_clock::time_point when, std::string_view serial,
                              std::string_view lineField);

}  // namespace vl
