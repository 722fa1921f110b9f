// Every request handler of VLHttp, by command letter and access level.
#pragma once

#include "server/RequestDispatch.h"

namespace vl::server {

// The table the command server serves (see RequestHandlers.cpp).
RequestTable BuildRequestTable();

// Registration functions, one per group of requests.
void RegisterLoginRequest(RequestTable& table);    // a
void RegisterSessionRequests(RequestTable& table); // j w 5

}  // namespace vl::server
