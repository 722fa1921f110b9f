// VLManager: takes in the finished recordings of TempData, stores them with their call
// information and rows, and announces them. Runs until SIGTERM or SIGINT, then ends in order.
#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "common/platform/StopSignals.h"
#include "manager/ManagerApp.h"

int main() {
  vl::RestrictFileCreationMask();
  vl::BlockStopSignals({.ignoreBrokenPipe = true});

  vl::ManagerApp app(vl::ExecutableFolder(), vl::RootPath(vl::names::kServiceFolder));
  app.Start();
  vl::WaitForStopSignal();
  app.Stop();
  return 0;
}
