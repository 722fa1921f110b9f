// The device files as the installer puts them in place: every record numbered, offline,
// free, lines marked '-', then one legend line for the eye (no program reads it).
#pragma once

#include <cstdint>
#include <vector>

#include "common/DeviceFile.h"

namespace vl {

// Sizes: QT 13028 (25 records), QB 10626 (5), QC 15532 (30: the last five are never used),
// QMS 5210 (5; its trailing line is blank).
std::vector<std::uint8_t> ShippedDeviceFile(DeviceFileKind kind);

}  // namespace vl
