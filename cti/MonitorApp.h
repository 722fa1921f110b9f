// VLCti: the telephony call-event monitor. Started by VLHttp in call-data mode 3 from the server
// folder, without arguments; it opens every telephone line of the provider the registry names
// (SOFTWARE\Vocalon4\VLCti: provider, script), writes a call-event file pair for every call
// event, and runs until it is ended from outside. It has no window: what the loading window
// showed ("Линия: <name>" for each line it opened) and its failures go to VLCtiMonitor.log in
// the VLManager folder.
#pragma once

#include <csignal>
#include <filesystem>

namespace vl::cti {

struct MonitorFolders {
  std::filesystem::path own;      // VLHttpServer: the executable's folder
  std::filesystem::path service;  // VLService
  std::filesystem::path manager;  // VLManager: the log and regline.txt
};

// The folders of the install root the executable lies in.
MonitorFolders FoldersOfExecutable();

// Runs the monitor until one of the signals in `until` arrives (blocked by the caller in every
// thread before the call); returns the exit code.
int RunMonitor(const MonitorFolders& folders, const sigset_t& until);

}  // namespace vl::cti
