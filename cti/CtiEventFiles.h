// The call-event files of the monitor: each event as two copies of one CtiEventRecord, one in
// the monitor's own folder (VLHttpServer, for the server) and one in the VLService folder (for
// VLManager's intake). Both copies appear whole, the VLService one first, or neither does; a
// kind's counter advances in any case (0 once, then 1 .. 99 over and over).
#pragma once

#include <array>
#include <filesystem>
#include <system_error>

#include "common/CtiEventRecord.h"
#include "common/ExchangeCounter.h"

namespace vl::cti {

class CtiEventFiles {
 public:
  CtiEventFiles(std::filesystem::path ownFolder, std::filesystem::path serviceFolder);

  // Not thread-safe: the monitor calls it under its table lock.
  std::error_code WriteEventFiles(CtiEventKind kind, const CtiEventFields& fields);

 private:
  const std::filesystem::path ownFolder_;
  const std::filesystem::path serviceFolder_;
  std::array<ExchangeCounter, 6> counters_{ExchangeCounter::ForCallEvents(), ExchangeCounter::ForCallEvents(),
                                           ExchangeCounter::ForCallEvents(), ExchangeCounter::ForCallEvents(),
                                           ExchangeCounter::ForCallEvents(), ExchangeCounter::ForCallEvents()};
};

}  // namespace vl::cti
