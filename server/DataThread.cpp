#include "server/DataThread.h"

#include "server/DevicePushes.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {

// Only the folder itself: a name in a subfolder is neither a device file nor a serial, and
// TempData's recordings would cost a wake-up per block.
DataThread::DataThread(ServerForm& form)
    : FolderWatcherThread("DataThread", form.ManagerFolder, WatchFilter::LastWrite, WatchOptions{}), form_(form) {}

DataThread::~DataThread() { TerminateAndWait(); }

void DataThread::OnDeviceFilesChanged(const std::string& name) {
  switch (ClassifyManagerChange(name)) {
    case ManagerChange::DeviceList:
      SendDeviceList();
      break;
    case ManagerChange::QmsDetails:
    case ManagerChange::Qt4Details:
    case ManagerChange::ConfigDetails:
      SendDeviceDetails(name);
      break;
    case ManagerChange::None:
      break;
  }
}

void DataThread::SendDeviceList() {
  // The files are read before the list of consoles is taken; with no device at all the
  // consoles keep the last list they had.
  DeviceList list = ReadDeviceList(form_.ManagerFolder);
  if (list.Empty()) return;
  BroadcastPush(form_, DeviceListPush(list), PushAck::Read);
}

void DataThread::SendDeviceDetails(const std::string& serial) {
  // The consoles are taken first, then the file: a console that logs in meanwhile read the
  // file itself in its login reply.
  auto consoles = form_.OnlineConsoles.Snapshot();
  if (!consoles) {
    Log("push", "online list busy; push 'z' dropped");
    return;
  }
  std::optional<PushMessage> push = ReadDeviceDetailsPush(form_.ManagerFolder, serial);
  if (push) DeliverToConsoles(*consoles, *push, PushAck::NotRead, form_.Options);
}

}  // namespace vl::server
