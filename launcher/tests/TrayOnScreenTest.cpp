// The real VLLauncher on a private X display with trayer as the tray: its icon docks, its menu
// opens on a right click, and "Выход" stops the recording side (stand-ins here) and ends the
// launcher. Screenshots and the launcher's output are left in
// <build>/test-output/launcher-on-screen/<test>.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/XDisplay.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test's own: ctest runs the tests as separate processes, side by side.
fs::path OutputFolder() {
  return fs::path(VOCALON_TEST_OUTPUT_DIR) / "launcher-on-screen" /
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class TrayOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> missing = MissingDisplayTools();
    if (FindOnPath("trayer").empty()) missing.push_back("trayer");
    if (!missing.empty()) {
      std::string names;
      for (const auto& m : missing) names += " " + m;
      GTEST_SKIP() << "needs" << names << " (scripts/install-deps installs them)";
    }
    setenv("VOCALON_SERVICE_BACKEND", "supervisor", 1);
    unsetenv("VOCALON_SERVICE_DIR");
    // The launcher's single-instance lock is the user's: a folder of this test's own.
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    for (auto [folder, name] : {std::pair{names::kServiceFolder, names::kService},
                                {names::kManagerFolder, names::kManager},
                                {names::kServerFolder, names::kServer},
                                {names::kConsoleFolder, names::kConsole}}) {
      fs::path to = root_ / folder / name;
      fs::create_directories(to.parent_path());
      fs::copy_file(vl::test::BuiltProgramsDir() / "vl-standin", to, fs::copy_options::overwrite_existing);
    }
    launcherExe_ = root_.InstallProgram("VLLauncher", "VLService");
    ASSERT_TRUE(MakeServiceControl(root_.Path())
                    ->Create(root_ / names::kServiceFolder / names::kService, ServiceStartType::Demand));
    Registry registry(root_.RegistryFile());
    ASSERT_FALSE(registry.SetDword(names::kServiceRegistryKey, names::kTreyValue, 1));

    fs::remove_all(OutputFolder());  // what the last run of this test left
    fs::create_directories(OutputFolder());
    // Qt's session bus connection outlives the program; every other leak is still reported.
    std::ofstream(work_.Path() / "lsan.supp") << "leak:libdbus-1.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + (work_.Path() / "lsan.supp").string()).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    display_ = std::make_unique<XDisplay>(work_.Path());
    ASSERT_TRUE(display_->Started()) << display_->Error();
    tray_ = SpawnProcess(FindOnPath("trayer"),
                         {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--SetDockType", "false", "--transparent", "false", "--tint", "0xdddddd"},
                         Logged("trayer.log"));
    ASSERT_TRUE(tray_.Valid());
  }

  void TearDown() override {
    if (launcher_.Valid()) launcher_.Terminate(10s);
    for (std::string_view name : {names::kService, names::kManager, names::kServer, names::kConsole})
      for (const RunningProgram& p : FindProgramsUnderRoot(root_.Path(), name)) TerminateProcess(p, 5s);
    if (tray_.Valid()) tray_.Terminate(5s);
    display_.reset();
    std::error_code ec;
    for (const char* log : {"launcher.log", "second-launcher.log", "trayer.log"})
      fs::copy(work_.Path() / log, OutputFolder() / log, ec);
  }

  // For a failed wait: what the launcher and the tray said.
  std::string Outputs() {
    return "\nlauncher:\n" + ReadAll(work_.Path() / "launcher.log") + "\nsecond launcher:\n" +
           ReadAll(work_.Path() / "second-launcher.log") + "\ntrayer (" +
           (tray_.Running() ? "running" : "ended") + "):\n" + ReadAll(work_.Path() / "trayer.log");
  }

  SpawnOptions Logged(const std::string& file) const {
    SpawnOptions options;
    options.outputFile = work_.Path() / file;
    return options;
  }

  ProcessHandle StartLauncher(std::vector<std::string> args = {}, const std::string& log = "launcher.log") {
    std::error_code ec;
    ProcessHandle h = SpawnProcess(launcherExe_, args, Logged(log), &ec);
    EXPECT_TRUE(h.Valid()) << ec.message();
    return h;
  }

  int Count(std::string_view line) const {
    std::istringstream in(ReadAll(root_ / "standin.log"));
    std::string l;
    int n = 0;
    while (std::getline(in, l)) n += l.starts_with(line);
    return n;
  }

  // The launcher's windows that xdotool sees (the icon's, the menu's, a message box).
  std::vector<std::string> LauncherWindows() {
    auto out = display_->XDo({"search", "--onlyvisible", "--class", "VLLauncher"});
    std::vector<std::string> ids;
    std::istringstream in(out.value_or(""));
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
  }

  bool Save(const std::string& name) { return display_->SavePng(OutputFolder() / name); }

  InstallRoot root_;
  TempDir work_, runtime_;
  fs::path launcherExe_;
  std::unique_ptr<XDisplay> display_;
  ProcessHandle tray_, launcher_;
  std::string iconWindow_;
};

TEST_F(TrayOnScreen, IconDocksItsMenuOpensAndExitStopsEverything) {
  launcher_ = StartLauncher();
  // Started by hand while nothing runs: the service starts, and it starts its two programs.
  ASSERT_TRUE(WaitUntil([&] { return Count("VLManager start") == 1 && Count("VLHttp start") == 1; }, 30s));

  std::optional<WindowGeometry> icon;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& w : LauncherWindows())
          if (auto g = display_->Geometry(w); g && g->width > 0 && g->width <= 64 && g->y < 40) {
            icon = g;
            iconWindow_ = w;
            return true;
          }
        return false;
      },
      30s))
      << "no tray icon docked" << Outputs();
  ASSERT_TRUE(Save("tray.png"));
  auto shot = display_->Capture();
  ASSERT_TRUE(shot);
  // The icon's blue disc is drawn in the tray.
  std::size_t blue = 0;
  for (int y = icon->y; y < icon->y + icon->height; ++y)
    for (int x = icon->x; x < icon->x + icon->width; ++x) {
      const std::uint8_t* p = &shot->rgb[(static_cast<std::size_t>(y) * shot->width + x) * 3];
      blue += p[2] > 120 && p[0] < 80;
    }
  EXPECT_GT(blue, static_cast<std::size_t>(icon->width * icon->height / 4));

  // A right click opens the menu below the icon.
  ASSERT_TRUE(display_->XDo({"mousemove", "--sync", "--window", iconWindow_, std::to_string(icon->width / 2),
                             std::to_string(icon->height / 2), "click", "3"}));
  std::optional<WindowGeometry> menu;
  std::string menuWindow;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& w : LauncherWindows())
          if (auto g = display_->Geometry(w); g && w != iconWindow_ && g->height > 40) {
            menu = g;
            menuWindow = w;
            return true;
          }
        return false;
      },
      10s))
      << "no menu";
  ASSERT_TRUE(Save("menu.png"));
  EXPECT_GT(menu->width, 100);  // "Перезагрузка модулей" fits

  // "Выход", the second of the three items.
  ASSERT_TRUE(display_->Click(menuWindow, menu->width / 2, menu->height / 2));
  ASSERT_TRUE(launcher_.Wait(60s)) << "the launcher did not end";
  EXPECT_EQ(launcher_.ExitStatus(), 0);
  for (const char* stop : {"VLService stop", "VLManager stop", "VLHttp stop"}) EXPECT_EQ(Count(stop), 1) << stop;
  EXPECT_EQ(MakeServiceControl(root_.Path())->Query(), ServiceState::Stopped);
}

TEST_F(TrayOnScreen, SecondLauncherSaysOneRunsAlready) {
  ASSERT_FALSE(Registry(root_.RegistryFile()).SetString(names::kRunRegistryKey, names::kLauncherRunValue, "x"));
  launcher_ = StartLauncher({"/avto"});
  ASSERT_TRUE(WaitUntil([&] { return !LauncherWindows().empty(); }, 30s)) << "no tray icon" << Outputs();
  ProcessHandle second = StartLauncher({}, "second-launcher.log");
  auto box = display_->WaitForWindow("^VLLauncher$", 30s);
  ASSERT_TRUE(box) << "no message box" << Outputs();
  ASSERT_TRUE(Save("already-running.png"));
  ASSERT_TRUE(display_->Focus(*box));
  ASSERT_TRUE(display_->Key("Return"));
  ASSERT_TRUE(second.Wait(30s));
  EXPECT_EQ(second.ExitStatus(), 0);
  EXPECT_TRUE(launcher_.Running());
  EXPECT_EQ(Count("VLService start"), 0);  // "/avto" starts nothing, and the second ended at once
}

}  // namespace
}  // namespace vl::test
