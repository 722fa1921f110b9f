// VLHttp: the console back-end server. Runs until it is ended from outside (SIGTERM).
#include <signal.h>

#include <cstdio>

#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "server/ServerProgram.h"

int main() {
  vl::RestrictFileCreationMask();
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // every thread inherits the mask
  signal(SIGPIPE, SIG_IGN);                    // no write to a vanished console may end us

  vl::server::ServerProgram program(vl::RootPath(""), vl::server::ServerOptions::FromEnvironment());
  if (auto ec = program.Start()) {
    std::fprintf(stderr, "VLHttp: cannot open the request port: %s\n", ec.message().c_str());
    return 1;
  }
  int signal = 0;
  sigwait(&stop, &signal);
  program.Stop();
  return 0;
}
