#include "server/CtiMonitor.h"

#include "common/Names.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {

bool StartCtiLocked(ServerForm& form) {
  if (form.CtiProcess.Valid() && form.CtiProcess.Running()) return true;
  SpawnOptions options;
  options.workingDir = form.ServerFolder;
  std::error_code error;
  form.CtiProcess = SpawnProcess(form.ServerPath(names::kCti), {}, options, &error);
  if (!form.CtiProcess.Valid()) {
    Log("cti", "cannot start VLCti: " + error.message());
    return false;
  }
  return true;
}

void EndCtiLocked(ServerForm& form) {
  if (!form.CtiProcess.Valid()) return;
  form.CtiProcess.Terminate(std::chrono::milliseconds(2000));
  form.CtiProcess = ProcessHandle();
}

}  // namespace vl::server
