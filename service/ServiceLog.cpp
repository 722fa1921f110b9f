#include "service/ServiceLog.h"

#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/WholeFile.h"

namespace vl {

std::string PrintableForLog(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

bool AppendServiceLog(const std::filesystem::path& managerFolder, std::string_view who,
                      std::string_view message, int attempts, Clock& clock) {
  return AppendToLog(managerFolder / names::kServiceLog, LogLine(clock.WallNow(), who, message), attempts,
                     kLogFileMode, clock);
}

}  // namespace vl
