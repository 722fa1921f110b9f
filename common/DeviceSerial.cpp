#include "common/DeviceSerial.h"

#include <cstdio>

namespace vl {

bool IsValidSerial(std::string_view serial) {
  constexpr std::string_view prefix = "KORVID_";
  if (serial.size() != kDeviceSerialLength || !serial.starts_with(prefix)) return false;
  for (char c : serial.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

DeviceFamily FamilyOf(std::string_view serial) {
  if (!IsValidSerial(serial)) return DeviceFamily::Unknown;
  const bool x = serial[10] == 'X';
  switch (serial[8]) {
    case 'T': return serial[9] == '4' ? DeviceFamily::Qt4 : DeviceFamily::Qt;
    case 'B': return x ? DeviceFamily::Qbx : DeviceFamily::Qb;
    case 'C': return x ? DeviceFamily::Qcx : DeviceFamily::Qc;
    case 'M': return DeviceFamily::Qms;
    case '7': return DeviceFamily::Q7y;
    default: return DeviceFamily::Unknown;
  }
}

std::optional<std::string> Q7ySerialFromNumber(std::uint16_t number) {
  if (number > 9999) return std::nullopt;
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(number));
  return std::string("KORVID_Q7YK") + digits;
}

}  // namespace vl
