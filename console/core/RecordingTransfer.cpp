#include "console/core/RecordingTransfer.h"

#include "common/platform/Socket.h"
#include "console/core/RecordRequests.h"

namespace vl::console {
namespace {

// Reads wait this long at most, so a cancel is seen promptly.
constexpr std::chrono::milliseconds kPollInterval{100};

TransferResult FromCheck(RecordingCheck check) {
  switch (check) {
    case RecordingCheck::Ok: return TransferResult::Ok;
    case RecordingCheck::Empty: return TransferResult::Empty;
    case RecordingCheck::NotWave: return TransferResult::NotWave;
    case RecordingCheck::Truncated: return TransferResult::Truncated;
    case RecordingCheck::WriteFailed: return TransferResult::WriteFailed;
  }
  return TransferResult::WriteFailed;
}

bool Cancelled(const TransferOptions& o) { return o.cancel && o.cancel->load(); }

}  // namespace

TransferResult DownloadRecording(const RecordRow& row, const std::filesystem::path& target,
                                 const TransferOptions& options) {
  if (Cancelled(options)) return TransferResult::Cancelled;
  TcpStream stream;
  if (stream.Connect(options.host, options.port, options.connectTimeout))
    return TransferResult::ConnectFailed;
  stream.SetWriteTimeout(options.connectTimeout);
  if (stream.SendAll(BuildGetRecordingRequest(row))) return TransferResult::ConnectFailed;

  RecordingFileWriter writer(target);
  if (!writer.IsOpen()) return TransferResult::WriteFailed;
  stream.SetReadTimeout(std::min(kPollInterval, options.inactivity));
  std::uint64_t received = 0;
  auto lastByte = options.clock->Now();
  std::vector<char> buffer(65536);
  for (;;) {
    if (Cancelled(options)) return TransferResult::Cancelled;
    std::size_t got = 0;
    std::error_code ec = stream.ReadSome(buffer.data(), buffer.size(), got);
    if (ec == SocketErrc::closed) break;
    if (ec == std::errc::timed_out || ec == std::errc::resource_unavailable_try_again) {
      if (options.clock->Now() - lastByte >= options.inactivity) return TransferResult::TimedOut;
      continue;
    }
    if (ec) return TransferResult::Broken;
    lastByte = options.clock->Now();
    if (!writer.Append(std::string_view(buffer.data(), got))) return TransferResult::WriteFailed;
    received += got;
    if (options.progress) options.progress(received);
  }
  return FromCheck(writer.Commit());
}

const char* TransferResultText(TransferResult result) {
  switch (result) {
    case TransferResult::Ok: return "complete";
    case TransferResult::Empty: return "the server sent nothing";
    case TransferResult::NotWave: return "the reply is no WAV file";
    case TransferResult::Truncated: return "the file ended early";
    case TransferResult::WriteFailed: return "the local file could not be written";
    case TransferResult::ConnectFailed: return "no connection to the server";
    case TransferResult::Broken: return "the connection broke";
    case TransferResult::TimedOut: return "the server stopped sending";
    case TransferResult::Cancelled: return "cancelled";
  }
  return "?";
}

}  // namespace vl::console
