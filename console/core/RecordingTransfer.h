// Fetches one stored recording from the server into a local file. The server sends the
// file's bytes and closes; it sends nothing for a recording it cannot open. A server that
// stops sending without closing is given up after an inactivity time-out, and the
// operator may cancel at any moment. The target changes only when a whole WAV file came.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/platform/Clock.h"
#include "console/core/RecordDownload.h"
#include "console/core/RecordRow.h"

namespace vl::console {

// How long a download may go without receiving a byte.
inline constexpr std::chrono::milliseconds kDownloadInactivity{30000};

struct TransferOptions {
  std::string host;
  std::uint16_t port = 0;
  std::chrono::milliseconds connectTimeout{4000};
  std::chrono::milliseconds inactivity = kDownloadInactivity;
  const std::atomic<bool>* cancel = nullptr;  // checked at least every 100 ms
  // Bytes received so far, after each piece (from the downloading thread).
  std::function<void(std::uint64_t)> progress;
  Clock* clock = &SystemClock::Instance();  // counts the inactivity
};

enum class TransferResult {
  Ok,
  Empty,          // nothing came: the server has no such recording for this user
  NotWave,        // what came is no WAV file
  Truncated,      // the file ended before its data did
  WriteFailed,    // the local file could not be written
  ConnectFailed,  // no connection or the request could not be sent
  Broken,         // the connection failed in the middle
  TimedOut,       // no byte for the inactivity time-out
  Cancelled,
};

TransferResult DownloadRecording(const RecordRow& row, const std::filesystem::path& target,
                                 const TransferOptions& options);

// A line for the log.
const char* TransferResultText(TransferResult result);

}  // namespace vl::console
