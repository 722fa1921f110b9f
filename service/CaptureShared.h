// What the capture threads of one device family share across devices: the moment of the
// family's last heartbeat file, the counters that number its dch, number and notice files, and
// the caller-ID dump, the QT4 voice frames' counter and senders. The form owns one set for the
// process; every capture context points at it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/ExchangeCounter.h"
#include "common/platform/Clock.h"
#include "service/CallerIdDump.h"
#include "service/LineFiles.h"
#include "service/VoiceSenders.h"

namespace vl {

// With several devices of a family, each 2000 ms only the first to take in data writes its
// heartbeat file ("mon" + serial, one byte 1, in the VLManager folder); nothing reads it but a
// person checking that data flows.
class FamilyHeartbeat {
 public:
  void Beat(const Clock& clock, const std::filesystem::path& managerFolder, std::string_view serial);

 private:
  std::atomic<std::int64_t> last_{-1000000};
};

struct CaptureShared {
  FamilyHeartbeat qtHeartbeat, qt4Heartbeat, qbHeartbeat, qbxHeartbeat, qcHeartbeat, qcxHeartbeat, qmsHeartbeat;
  // dch files: one counter for every QB thread, another for every QBX object.
  ExchangeCounter qbDch = ExchangeCounter::ForDataFiles();
  ExchangeCounter qbxDch = ExchangeCounter::ForDataFiles();
  // Number files and line notices of every QT thread.
  LineFileCounters qtLineFiles;
  CallerIdDump callerIdDump;
  // The QT4 tone dumps (one file per device, kept to 1 MiB each).
  CallerIdDump toneDump;
  // The counter of the voice frames of every QT4, and the senders of the network ones.
  std::atomic<std::uint8_t> qt4VoiceCounter{0};
  VoiceSenders voiceSenders;
};

}  // namespace vl
