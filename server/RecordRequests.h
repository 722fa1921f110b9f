// The record requests: query "d", download "i", comment "m", keep "r", delete "n" and the
// call report "z".
// Each reads all its fields first, copies the settings and the user's visibility under
// SettingsLock, and works on the console, the store and Records.db with no lock held.
#pragma once

#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterRecordRequests(RequestTable& table);  // d i m n r z

void ServeQueryRecords(Request& request);
void ServeGetRecording(Request& request);
void ServeSetComment(Request& request);
void ServeKeepRecord(Request& request);
void ServeDeleteRecords(Request& request);
void ServeCallReport(Request& request);

}  // namespace vl::server
