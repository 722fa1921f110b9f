// recorder-emulator: plays one recorder on the emulator USB bus until SIGTERM unplugs it.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>

#include "common/Names.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/EmulatorOptions.h"
#include "tools/recorder-emulator/FileSource.h"
#include "tools/recorder-emulator/Scenario.h"

int main(int argc, char** argv) {
  using namespace vl::emu;
  // Block the stop signals before any thread starts, so only sigtimedwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::string error;
  std::string envName(vl::names::kUsbEmulatorEnv);
  auto options = ParseEmulatorOptions(std::vector<std::string>(argv + 1, argv + argc), getenv(envName.c_str()), error);
  if (!options) {
    std::fprintf(stderr, "recorder-emulator: %s\n%s", error.c_str(), kEmulatorUsage);
    return 2;
  }

  std::unique_ptr<StreamSource> source = options->file.empty()
                                             ? LoadScenario(options->serial, options->scenario, error)
                                             : FileSource::Open(options->file, options->loop, error);
  if (!source) {
    std::fprintf(stderr, "recorder-emulator: %s\n", error.c_str());
    return 1;
  }

  DeviceOptions deviceOptions;
  deviceOptions.bytesPerSecond = options->rate;
  deviceOptions.unplugAtEnd = options->unplugAtEnd;
  EmulatedDevice device(options->bus, options->serial, std::move(source), deviceOptions);
  if (!device.Attach(error)) {
    std::fprintf(stderr, "recorder-emulator: %s\n", error.c_str());
    return 1;
  }
  std::printf("attached %s\n", device.SocketPath().c_str());
  std::fflush(stdout);

  timespec tick{0, 100'000'000};
  while (device.IsAttached()) {
    int sig = sigtimedwait(&stop, nullptr, &tick);
    if (sig > 0) break;
  }
  device.Unplug();
  std::printf("unplugged %s\n", options->serial.c_str());
  return 0;
}
