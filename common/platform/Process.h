// Starting, finding and ending programs.
//
// Programs are found by the exact path of their executable (from /proc/<pid>/exe), never by a
// bare name, so a program of the same name elsewhere or of another installation is left alone.
// A process is pinned by a pidfd once opened, so a reused pid never receives our signals.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/platform/Accounts.h"

namespace vl {

// A process id, as the system counts them.
using ProcessId = int;

struct SpawnOptions {
  // Folder the program starts in; empty keeps ours.
  std::filesystem::path workingDir;
  // stdout and stderr are appended to this file (created 0640); empty inherits ours.
  std::filesystem::path outputFile;
  // In a session of its own and reparented away from us (double fork): it outlives us, and
  // we never hold its zombie. The handle then is not our child and has no exit status.
  bool detached = false;
  // Account to run as when we are root (its groups, HOME, USER and LOGNAME too); empty keeps
  // ours. Refused when we are not root and the account is not ours.
  std::string user;
  // Capabilities (CAP_* numbers) kept as ambient ones across the switch to `user`.
  std::vector<int> ambientCapabilities;
};

// A process found by its executable.
struct RunningProgram {
  ProcessId pid = 0;
  std::filesystem::path executable;
};

// A started or opened process. Move-only; destroying it neither ends nor waits for the
// process (a child that already ended is reaped).
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // Opens a running process that need not be ours. With `expectedExe` the handle is empty
  // unless the process runs that executable, checked after the process is pinned.
  static ProcessHandle Open(ProcessId pid, const std::filesystem::path& expectedExe = {});

  bool Valid() const { return pid_ > 0; }
  ProcessId Pid() const { return pid_; }
  // Our own child: we reap it and learn its exit status.
  bool IsChild() const { return child_; }

  // False once the process has ended; a zombie has ended. Reaps our child.
  bool Running();
  // Waits up to `timeout` for the end; true when it has ended.
  bool Wait(std::chrono::milliseconds timeout);
  // SIGTERM, up to `timeout` for it to end, then SIGKILL and a short wait. True when ended.
  bool Terminate(std::chrono::milliseconds timeout);
  // False when the process has ended or may not be signalled.
  bool Signal(int signal);
  // SIGTERM without a wait, as Signal.
  bool AskToEnd();
  // A reaped child's exit code, or 128 + the signal that ended it.
  std::optional<int> ExitStatus() const { return status_; }

 private:
  void Close();

  ProcessId pid_ = -1;
  int pidfd_ = -1;
  bool child_ = false;
  bool ended_ = false;
  std::uint64_t startTime_ = 0;  // identifies the process when no pidfd is to be had
  std::optional<int> status_;

  friend ProcessHandle SpawnProcess(const std::filesystem::path&, const std::vector<std::string>&,
                                    const SpawnOptions&, std::error_code*);
};

// Starts `program` (an absolute path) with `args` after argv[0], our environment, stdin from
// /dev/null, default signal handling and no descriptor but 0, 1 and 2. On failure the handle
// is empty and `error` (when given) says why; a program that cannot be executed is a failure.
ProcessHandle SpawnProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args = {},
                           const SpawnOptions& options = {}, std::error_code* error = nullptr);

// Every process but ours whose executable is exactly `executable` (symbolic links resolved; a
// replaced or deleted executable still counts), as ProcessExecutable tells it.
std::vector<RunningProgram> FindProcesses(const std::filesystem::path& executable);

// Every process but ours whose executable lies anywhere below `root` and is named exactly
// `programName` ("VLCti", no ".exe").
std::vector<RunningProgram> FindProgramsUnderRoot(const std::filesystem::path& root,
                                                  std::string_view programName);

// Ends a process as ProcessHandle::Terminate does, reaping it when it is our child. True
// when it has ended (or was gone already); false when it may not be signalled or lives on.
bool TerminateProcess(ProcessId pid, std::chrono::milliseconds timeout);
// The same for a found program, ended only while it still runs that executable.
bool TerminateProcess(const RunningProgram& program, std::chrono::milliseconds timeout);

// Whether a process exists and has not ended (a zombie has ended).
bool IsProcessAlive(ProcessId pid);
// The executable a process runs, without the " (deleted)" mark of a replaced file. For
// another account's process, whose executable link we may not read, its absolute argv[0]
// when the kernel's name of the process agrees (such a process can be seen, not ended).
std::optional<std::filesystem::path> ProcessExecutable(ProcessId pid);
// The account a process runs as (its real user id); nothing once it has ended.
std::optional<UserId> ProcessUser(ProcessId pid);
// When the process started (clock ticks since boot): with the pid it names one process.
std::optional<std::uint64_t> ProcessStartTime(ProcessId pid);

struct CommandResult {
  int exitStatus = 0;  // as ProcessHandle::ExitStatus
  std::string output;  // stdout, at most 1 MiB; stderr is discarded
};
// Runs a program to its end and collects its output; nothing when it cannot start or has not
// ended within `timeout` (it is then terminated).
std::optional<CommandResult> RunCommand(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        std::chrono::milliseconds timeout);

}  // namespace vl
