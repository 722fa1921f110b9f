#include "cti/MonitorApp.h"

#include <chrono>
#include <memory>

#include "common/Logger.h"
#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/Registry.h"
#include "common/platform/RootPath.h"
#include "common/platform/TelephonyLines.h"
#include "common/platform/WholeFile.h"
#include "cti/CallMonitor.h"
#include "cti/CtiEventFiles.h"

namespace vl::cti {

MonitorFolders FoldersOfExecutable() {
  const std::filesystem::path own = ExecutableFolder();
  const std::filesystem::path root = own.parent_path();
  return {own, root / names::kServiceFolder, root / names::kManagerFolder};
}

int RunMonitor(const MonitorFolders& folders, const sigset_t& until) {
  // One line "dd.mm.yyyy hh:mm:ss message" per event; a line that cannot be written is lost.
  Logger logger(folders.manager / names::kCtiMonitorLog, {.mode = kLogFileMode});
  auto log = [&logger](std::string_view message) { logger.Write({}, message); };

  Registry registry;
  const std::string providerName = registry.GetString(names::kCtiRegistryKey, names::kCtiProviderValue).value_or("");
  const std::string script = registry.GetString(names::kCtiRegistryKey, names::kCtiScriptValue).value_or("");
  std::string error;
  std::unique_ptr<TelephonyProvider> provider = MakeTelephonyProvider(providerName, script, error);
  if (!provider) log(error + ": no line is monitored");

  CtiEventFiles files(folders.own, folders.service);
  CallMonitor monitor(files, folders.manager / names::kRegLineFile, log);
  TelephonyLines lines(std::move(provider), monitor);
  monitor.SetLines(&lines);
  if (auto ec = lines.Initialize(); ec && error.empty()) log("the telephony layer could not be initialised: " + ec.message());
  monitor.OpenAllLines();

  int signal = 0;
  sigwait(&until, &signal);
  lines.Shutdown();
  return 0;
}

}  // namespace vl::cti
