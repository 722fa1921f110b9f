// VLService: the recording service. Runs under systemd (unit VLService), under the supervisor,
// or by hand; SIGTERM or SIGINT runs the stop sequence.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "service/InstallLayout.h"
#include "service/ServiceForm.h"

int main() {
  vl::RestrictFileCreationMask();
  const std::string folder = vl::ExecutableFolder();
  if (auto refusal = vl::CheckInstallLayout(folder)) {
    std::fprintf(stderr, "VLService: %s\n", refusal->c_str());
    return 2;
  }

  // Blocked before any thread exists, so every thread inherits the mask and the signals
  // only ever arrive through the descriptor.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return 1;
  int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) {
    std::perror("VLService: signalfd");
    return 1;
  }

  vl::ServiceOptions options;
  options.serviceFolder = folder;
  if (const char* frames = getenv(vl::kTestQmsFramesEnv); frames && *frames) options.TEST_qmsFrameLog = frames;
  vl::TForm1 form(std::move(options));
  form.InitService();

  signalfd_siginfo info{};
  while (read(signals, &info, sizeof info) < 0 && errno == EINTR) {
  }
  form.FormDestroy();
  close(signals);
  return 0;
}
