// Line messages (4): the eight message files of a QT4 device, `<serial>Line1` .. `Line8` in
// the manager folder, each written (or deleted, for an empty path) once all eight have arrived.
// A serial that could not be a file name, a bad delay, or a path that is not a file of the
// message folder (VLManager/Messages, links resolved) refuses the whole request before
// anything is touched. No answer.
#pragma once

#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterLineMessageRequest(RequestTable& table);  // 4

void ServeLineMessages(Request& request);

}  // namespace vl::server
