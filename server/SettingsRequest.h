// Save-settings (b): the general-settings page of a console with the right to change
// settings. The page is read whole before anything is applied, so a page cut short or
// holding a malformed number changes nothing. No answer.
#pragma once

#include <string>

#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterSettingsRequest(RequestTable& table);  // b

void ServeSaveSettings(Request& request);

// Writes the SyncMark of `serial`'s record: the QB device file when its 9th character is 'B',
// else the QT device file; the first record whose trimmed serial equals it exactly. '+' marks
// its lines as extensions, '-' as trunk lines. False when no record was written.
bool MarkSyncDevice(const std::string& managerFolder, const std::string& serial, bool extensions);

}  // namespace vl::server
