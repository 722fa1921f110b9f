// VLService: the recording service. Runs under systemd (unit VLService), under the supervisor,
// or by hand; SIGTERM, SIGINT or SIGHUP runs the stop sequence.
#include <cstdio>
#include <cstdlib>

#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "common/platform/StopSignals.h"
#include "service/InstallLayout.h"
#include "service/ServiceForm.h"

int main() {
  vl::RestrictFileCreationMask();
  const std::string folder = vl::ExecutableFolder();
  if (auto refusal = vl::CheckInstallLayout(folder)) {
    std::fprintf(stderr, "VLService: %s\n", refusal->c_str());
    return 2;
  }

  if (auto ec = vl::BlockStopSignals({.hangUp = true})) {
    std::fprintf(stderr, "VLService: cannot block the stop signals: %s\n", ec.message().c_str());
    return 1;
  }

  vl::ServiceOptions options;
  options.serviceFolder = folder;
  if (const char* frames = getenv(vl::kTestQmsFramesEnv); frames && *frames) options.TEST_qmsFrameLog = frames;
  vl::TForm1 form(std::move(options));
  form.InitService();

  vl::WaitForStopSignal();
  form.FormDestroy();
  return 0;
}
