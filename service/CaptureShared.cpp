#include "service/CaptureShared.h"

#include <string>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"

namespace vl {

void FamilyHeartbeat::Beat(const Clock& clock, const std::filesystem::path& managerFolder, std::string_view serial) {
  const std::int64_t now = clock.Now().count();
  std::int64_t last = last_.load();
  if (now - last <= 2000 || !last_.compare_exchange_strong(last, now)) return;
  WriteExchangeFile(managerFolder / (std::string(names::kHeartbeatPrefix) + std::string(serial)),
                    std::string_view("\x01", 1));
}

}  // namespace vl
