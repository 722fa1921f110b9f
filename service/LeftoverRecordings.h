// Recordings whose writer is gone (the device was lost, the service crashed or stopped): the
// header is made to describe exactly the audio the file holds, then the file gets mark '0', so no
// conversation is lost and no header announces audio that is not there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/DeviceFile.h"
#include "common/platform/Clock.h"
#include "service/RenFileThread.h"

namespace vl {

// Rewrites the RIFF and data sizes of a 44- or 46-byte recording header from the file's length.
// False when the file does not open or its header is not one of ours (left as it is).
bool FixRecordingSizes(const std::filesystem::path& file);

// Serial of a recording name (positions 22..36, or 21..35 when the time field is short), as
// VLManager reads it; nullopt for names of 41 characters or fewer.
std::optional<std::string> RecordingSerial(std::string_view fileName);

// Fixes the sizes of every mark-'3' file in tempData (only those of `serial` when given) and
// renames it to mark '0'. Returns how many were finished.
int FinishLeftoverRecordings(const std::filesystem::path& tempData, const LogSink& log, Clock& clock,
                             std::optional<std::string_view> serial = std::nullopt);

// The offline mark '-' in the device's record (up to 20 attempts to open the file).
void MarkDeviceOffline(const std::filesystem::path& managerFolder, DeviceFileKind familyFile, std::size_t recordIndex);

// A capture thread that lost its device: offline mark '-' in its record (when it has one), then
// its own leftover '3' files finished as above. The thread has already flushed and closed its
// open recordings.
void FinishDeviceRecordings(const std::filesystem::path& managerFolder, DeviceFileKind familyFile,
                            std::optional<std::size_t> recordIndex,
                            std::string_view serial, const LogSink& log, Clock& clock);

}  // namespace vl
