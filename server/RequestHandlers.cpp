#include "server/RequestHandlers.h"

#include "server/DeviceConfigRequests.h"
#include "server/DeviceRequests.h"
#include "server/LineMessageRequest.h"
#include "server/LiveListening.h"
#include "server/RecordRequests.h"
#include "server/SettingsRequest.h"
#include "server/UserRequests.h"

namespace vl::server {

// One line per group of requests; the access level of each letter is set where the group
// registers it:
//   a any peer; w any peer; j 5 c d i m r z 1 2 3 s logged-in console;
//   e f g h administrator; b k o p q x y 4 ChangeSettings; l OnlineListening;
//   n DeleteRecords.
RequestTable BuildRequestTable() {
  RequestTable table;
  RegisterLoginRequest(table);
  RegisterSessionRequests(table);
  RegisterRecordRequests(table);
  RegisterListenRequests(table);
  RegisterDeviceRequests(table);
  RegisterDeviceConfigRequests(table);
  RegisterSettingsRequest(table);
  RegisterUserRequests(table);
  RegisterLineMessageRequest(table);
  return table;
}

}  // namespace vl::server
