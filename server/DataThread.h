// The device-file watcher: follows the manager folder and tells every logged-in console
// when the recording service (or a device request) changes a device file ("h", the whole
// device list) or a device configuration file ("z", that device's settings).
#pragma once

#include <string>

#include "server/FolderWatcherThread.h"

namespace vl::server {

class ServerForm;

class DataThread : public FolderWatcherThread {
 public:
  explicit DataThread(ServerForm& form);
  ~DataThread() override;

  // One changed name of the manager folder (as on disk). Each change is handled on its
  // own: two changes of a file send two pushes.
  void OnDeviceFilesChanged(const std::string& name);

 protected:
  void OnRecord(const WatchRecord& record) override { OnDeviceFilesChanged(record.name); }
  // A lost change may have been a device file's: the list goes out once more.
  void OnOverflow() override { SendDeviceList(); }

 private:
  void SendDeviceList();
  void SendDeviceDetails(const std::string& serial);

  ServerForm& form_;
};

}  // namespace vl::server
