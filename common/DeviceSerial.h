// The 15-character serial that names every recorder ("KORVID_QT101603"). Serials arrive
// from devices and the network and end up in file names, so nothing else is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::size_t kDeviceSerialLength = 15;

enum class DeviceFamily { Unknown, Qt, Qt4, Qb, Qbx, Qc, Qcx, Qms, Q7y };

// True only for "KORVID_" followed by eight characters of [0-9A-Z].
bool IsValidSerial(std::string_view serial);

// The family told by the 9th character, QT4 by '4' in the 10th, QBX and QCX by 'X' in
// the 11th. Unknown for an invalid serial or an unknown family letter.
DeviceFamily FamilyOf(std::string_view serial);

// The serial of a Q7Y recorder from the device number it announces: "KORVID_Q7YK" and four
// digits. Numbers above 9999 would need a sixteenth character, so they have no serial.
std::optional<std::string> Q7ySerialFromNumber(std::uint16_t number);

}  // namespace vl
