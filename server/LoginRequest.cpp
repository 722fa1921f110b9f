#include "server/RequestHandlers.h"

namespace vl::server {

void RegisterLoginRequest(RequestTable& table) { (void)table; }

}  // namespace vl::server
