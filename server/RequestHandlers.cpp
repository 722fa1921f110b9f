#include "server/RequestHandlers.h"

#include "server/DeviceRequests.h"
#include "server/LiveListening.h"
#include "server/RecordRequests.h"

namespace vl::server {

// One line per group of requests; the access level of each letter is set where the group
// registers it:
//   a any peer; w any peer; j 5 c d i m r z 1 2 3 4 s logged-in console;
//   e f g h administrator; b k o p q x y ChangeSettings; l OnlineListening;
//   n DeleteRecords.
RequestTable BuildRequestTable() {
  RequestTable table;
  RegisterLoginRequest(table);
  RegisterSessionRequests(table);
  RegisterRecordRequests(table);
  RegisterListenRequests(table);
  RegisterDeviceRequests(table);
  return table;
}

}  // namespace vl::server
