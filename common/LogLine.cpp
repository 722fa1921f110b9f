#include "common/LogLine.h"

#include <ctime>

namespace vl {

std::string LogLine(std::string_view part, std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &local);
  return std::string(stamp) + " " + std::string(part) + " - " + std::string(message);
}

}  // namespace vl
