// The caller-ID dump (and the QT4 tone dump, which is kept the same way): every FSK decoding appends "new" and the audio it was given to the
// `callerid` file of the manager folder. Nothing reads it; it keeps the last 1 MiB only.
// Every capture thread of the process dumps into the same file, so they share one
// CallerIdDump (CaptureShared), which lets one append at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/platform/Mutex.h"

namespace vl {

inline constexpr std::uintmax_t kCallerIdDumpLimit = 1024 * 1024;

class CallerIdDump {
 public:
  // Appends the record, then cuts the oldest bytes so that at most `limit` remain.
  // False when the file could not be written (the decoding goes on without it).
  bool Append(const std::filesystem::path& file, std::span<const std::uint8_t> samples,
              std::uintmax_t limit = kCallerIdDumpLimit) EXCLUDES(mutex_);
  // The same with another mark before the samples (the QT4 tone dump has none).
  bool AppendMarked(const std::filesystem::path& file, std::string_view mark, std::span<const std::uint8_t> samples,
                    std::uintmax_t limit = kCallerIdDumpLimit) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
};

}  // namespace vl
