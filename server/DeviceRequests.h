// The device-file requests: line mark "c", MSK values "k" and "p", line names "o" and
// device delete "q". They change single fields of the device files in place, with no
// lock, as the recording service and the device-file watcher do.
#pragma once

#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterDeviceRequests(RequestTable& table);  // c k o p q

void ServeSetChannelMark(Request& request);
void ServeWriteDeviceValues(Request& request);
void ServeLineNames(Request& request);
void ServeReadDeviceValues(Request& request);
void ServeDeleteDevice(Request& request);

}  // namespace vl::server
