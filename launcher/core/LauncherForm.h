// VLLauncher's logic without a window: the start sequence, the tray menu's commands and the
// restart watcher. The tray icon and menu (launcher/TrayIcon.h) call into it.
//
// Start (`FormCreate`):
//
//   service control usable | VLService, VLHttp, VLManager all run | "/avto" | result
//   no                     | no                                   | no      | the administrator message, end
//   no                     | no                                   | yes     | icon when `trey`; stays running
//   no                     | yes                                  | either  | icon when `trey`; stays running
//   yes                    | no                                   | no      | service started, console when
//                          |                                      |         | `startwithconsole`; then as below
//   yes                    | any other case                       |         | icon when `trey`, else end
//
// Without service control the launcher stays running even without an icon: its restart
// watcher still serves the consoles.
//
// A launcher started with "/avto" while the Run value `vocalonlauncher` is absent ends before
// all this (LauncherShouldRun): the operator switched the start at logon off, and the one
// autostart entry for all users must not override that.
//
// A restart (the menu, or `restart11111` in VLHttpServer) stops VLService through the service
// control and waits for it as "Выход" does, so the service finishes its recordings and ends
// VLManager, VLHttp and VLCti itself; only then are leftovers ended, and only those of our own
// account whose executable lies under the install root; then the service starts. Restarts and
// the exit never overlap.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "common/platform/WatchFolder.h"

namespace vl::launcher {

inline constexpr int kStopPolls = 20;
inline constexpr std::chrono::milliseconds kStopPollInterval{1000};
inline constexpr int kTrayAttempts = 600;
inline constexpr std::chrono::milliseconds kTrayAttemptInterval{500};
// SIGTERM, this long for the end, then SIGKILL: for leftovers only.
inline constexpr std::chrono::milliseconds kLeftoverStopTimeout{2000};

inline constexpr std::string_view kAlreadyRunningText = "Приложение уже запущено!";
inline constexpr std::string_view kRunAsAdministratorText = "Запустите программу от имени администратора!";

struct LauncherOptions {
  std::filesystem::path root;                // the install root
  std::shared_ptr<ServiceControl> control;   // MakeServiceControl(root) when empty
  Clock* clock = nullptr;                    // the system clock when null
  std::filesystem::path registryFile;        // Registry::DefaultFile() when empty
  std::function<bool()> scmUsable;           // ServiceControlUsable for this root when empty
  // Starts the console; SpawnProcess of <root>/VLConsole/VLConsole, detached, when empty.
  std::function<bool()> startConsole;
};

struct StartOutcome {
  bool endNow = false;   // the program ends at once with exit code 0
  std::string message;   // shown first when not empty
  bool showIcon = false;
};

// Whether the first command-line parameter is the switch: exactly "/avto".
bool IsAutoStart(std::optional<std::string_view> firstArg);
// False for a launcher started with "/avto" while the Run value `vocalonlauncher` is absent.
bool LauncherShouldRun(std::optional<std::string_view> firstArg, const Registry& registry);

// Whether this process may start and stop VLService: root; under systemd a member of group
// "vocalon" (a polkit rule lets the group manage that one unit); with the supervisor whoever
// may write its state folder (the installation gives it to that group).
bool ServiceControlUsable(ServiceBackend backend, const std::filesystem::path& supervisorStateDir);
// Whether this process's account is in group "vocalon" (primary or supplementary).
bool InServiceGroup();

class TForm1 {
 public:
  explicit TForm1(LauncherOptions options);
  ~TForm1();  // stops the watcher
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The start sequence; starts the restart watcher first.
  StartOutcome FormCreate(std::optional<std::string_view> firstArg);

  // The tray icon: `tryAdd` up to 600 times 500 ms apart. False when it never succeeded.
  bool AddTrayIcon(const std::function<bool()>& tryAdd, std::stop_token stop = {});

  // "Открыть ": starts the console (VLConsole guards its own single instance).
  bool N1Click();
  // "Выход": stops the service and waits, ends the leftovers, calls `iconGone` (the icon is
  // removed there) and sets `Exiting`, then ends the first console or VLHttp still running.
  // The caller closes the program afterwards.
  void N2Click(const std::function<void()>& iconGone = {});
  // "Перезагрузка модулей": the flag `restart` (consoles stay logged in), then the restart.
  void N3Click();

  // One change record of the watcher: restarts once per `restart11111` that it could remove.
  // True when it restarted.
  bool OnRestartFlag(const WatchRecord& record);

  // VLService, VLHttp and VLManager all run below the install root (any account).
  bool AllModulesRunning() const;

  bool ScmUsable() const { return scmUsable_; }
  std::uint32_t StartWithConsole() const { return startWithConsole_; }
  std::uint32_t Trey() const { return trey_; }
  bool Exiting() const { return exiting_.load(); }
  // The watcher's folder watch is up (tests wait for it before writing the flag).
  bool WatcherReady() const;

 private:
  class RestartThread;

  void Restart(std::stop_token stop);
  bool WaitForServiceStop(std::stop_token stop);
  void EndPrograms(std::initializer_list<std::string_view> programs);
  std::filesystem::path Path(std::string_view folder, std::string_view file = {}) const;

  LauncherOptions options_;
  Clock& clock_;
  Registry registry_;
  bool scmUsable_ = false;
  std::uint32_t startWithConsole_ = 0;
  std::uint32_t trey_ = 0;
  std::atomic<bool> exiting_{false};
  Mutex restartMutex_;  // one restart or exit at a time
  std::stop_source closing_;  // the exit or the end of the form: restarts give way
  std::unique_ptr<RestartThread> watcher_;
};

}  // namespace vl::launcher
