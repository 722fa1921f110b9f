// VLHttp: the console back-end server. Runs until it is ended from outside (SIGTERM).
#include <cstdio>

#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "common/platform/StopSignals.h"
#include "server/ServerProgram.h"

int main() {
  vl::RestrictFileCreationMask();
  // No write to a vanished console may end us.
  vl::BlockStopSignals({.ignoreBrokenPipe = true});

  vl::server::ServerProgram program(vl::RootPath(""), vl::server::ServerOptions::FromEnvironment());
  if (auto ec = program.Start()) {
    std::fprintf(stderr, "VLHttp: cannot open the request port: %s\n", ec.message().c_str());
    return 1;
  }
  vl::WaitForStopSignal();
  program.Stop();
  return 0;
}
