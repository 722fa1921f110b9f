// Live listening: "l" streams the growing recording of one line to the console's push
// port ("e", then one-second chunks) until "s" from the same address, or until the console
// is gone (a failed write, or its end of the push connection closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterListenRequests(RequestTable& table);  // l s

void ServeListenStart(Request& request);
void ServeListenStop(Request& request);

// One second of audio: 8000 bytes for the QT family (9th serial character 'T'), else 16000.
std::size_t ListenChunkSize(std::string_view serial);

// Whether a name of TempData (CP1251, relative) is a recording of the serial's line.
bool ListenNameMatches(std::string_view name, std::string_view serial, std::string_view lineCode);

// What the listener remembers of the file it follows.
struct RecordingTailState {
  std::uint64_t LastSize = 0;
  bool First = true;
};

// The chunk the file's growth gives, if any: the bytes added since the last chunk (the
// newest chunkSize of them; on the first call, or when the file shrank, the last
// chunkSize bytes of the file), zero-padded to chunkSize. G.729 recordings and files not
// yet longer than a chunk and the header give none.
std::optional<std::string> ReadRecordingTail(const std::string& path, std::size_t chunkSize,
                                             RecordingTailState& state);

}  // namespace vl::server
