// The real installer (Setup with the programs of this build as its payload) run in its
// command-line mode into a temporary root, with every system location (units, rules, menu,
// autostart, registry) moved below the test's own folder.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Names.h"
#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/RootOnly.h"
#include "common/platform/ServiceControl.h"
#include "common/platform/WholeFile.h"
#include "common/WaveFormat.h"
#include "setup/Installer.h"
#include "setup/SystemFiles.h"
#include "setup/tests/TestFiles.h"
#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"
#include "tools/seed-root/SeedRoot.h"

namespace vl::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_files::Read;
using test_files::Write;

struct Stat {
  std::string owner, group;
  mode_t mode = 0;
};
Stat StatOf(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return {};
  const passwd* pw = getpwuid(st.st_uid);
  const group* gr = getgrgid(st.st_gid);
  return {pw ? pw->pw_name : "?", gr ? gr->gr_name : "?", st.st_mode & 07777};
}

const char kManual[] = "ПО Vocalon - Инструкция.pdf";
const char kAnnouncement[] = "Разговор записывается.wav";

class SetupCommandLine : public ::testing::Test {
 protected:
  // One installer for the suite: packing copies every program of the build.
  static void SetUpTestSuite() {
    shipped_ = new test::TempDir;
    const fs::path installer = *shipped_ / "SetupVocalon";
    auto packed = RunCommand(test::BuiltProgramsDir() / "vl-pack-setup",
                             {(test::BuiltProgramsDir() / "Setup").string(), test::BuiltProgramsDir().string(),
                              installer.string()},
                             300s);
    packedOk_ = packed && packed->exitStatus == 0;
    Write(*shipped_ / kManual, "%PDF-1.4 the manual");
    Write(*shipped_ / kAnnouncement, "RIFF announcement");
  }
  static void TearDownTestSuite() {
    delete shipped_;
    shipped_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(packedOk_) << "vl-pack-setup failed";
    if (geteuid() != 0) GTEST_SKIP() << "the installer makes the service account and gives it the tree: needs root";
    setenv("VOCALON_SYSTEM_ROOT", system_.Path().c_str(), 1);
    // The installed programs read the same registry file as Setup writes.
    setenv("VOCALON_REGISTRY", RegistryFile().c_str(), 1);
    // The service runs as its own account, which must reach the root.
    fs::permissions(base_.Path(), fs::perms(0755));
    unsetenv("VOCALON_SERVICE_DIR");
    unsetenv("VOCALON_SETUP_EXTRA_PACKAGES");
    root_ = base_ / "opt/Vocalon6";
  }

  fs::path Installer() const { return *shipped_ / "SetupVocalon"; }
  fs::path RegistryFile() const { return system_ / "etc/vocalon4/registry.ini"; }
  fs::path Manager() const { return root_ / names::kManagerFolder; }

  // Runs an installer; its exit status, its output in output_.
  int RunInstaller(std::vector<std::string> args, const fs::path& installer = {}) {
    args.insert(args.begin(), "--install");
    const fs::path log = base_ / "setup.log";
    fs::remove(log);
    SpawnOptions options;
    options.outputFile = log;
    std::error_code ec;
    ProcessHandle h = SpawnProcess(installer.empty() ? Installer() : installer, args, options, &ec);
    EXPECT_TRUE(h.Valid()) << ec.message();
    EXPECT_TRUE(h.Wait(600s));
    output_ = Read(log);
    return h.ExitStatus().value_or(-1);
  }

  static test::TempDir* shipped_;
  static bool packedOk_;
  test::TempDir base_, system_;
  fs::path root_;
  std::string output_;
};

test::TempDir* SetupCommandLine::shipped_ = nullptr;
bool SetupCommandLine::packedOk_ = false;

TEST_F(SetupCommandLine, FreshInstallLaysOutTheSystemForTheServiceAccount) {
  // A launcher Run value of an older installation goes.
  ASSERT_FALSE(Registry(RegistryFile()).SetString(names::kRunRegistryKey, names::kLauncherRunValue, "x"));
  fs::create_directories(base_ / "shipped");
  ASSERT_EQ(RunInstaller({"--root", root_.string(), "--empty-password"}), 0) << output_;
  EXPECT_NE(output_.find("empty password"), std::string::npos) << output_;

  // The programs of this build, byte for byte, the group's to run.
  for (auto [file, program] : {std::pair{"VLService/VLService", "VLService"}, {"VLManager/VLManager", "VLManager"},
                               {"VLHttpServer/VLHttp", "VLHttp"}, {"VLConsole/VLConsole", "VLConsole"}}) {
    ASSERT_TRUE(fs::exists(root_ / file)) << file;
    EXPECT_TRUE(Read(root_ / file) == Read(test::BuiltProgramsDir() / program)) << file;
    const Stat s = StatOf(root_ / file);
    EXPECT_EQ(s.owner + ":" + s.group, "vocalon:vocalon") << file;
    EXPECT_EQ(s.mode, 0750u) << file;
  }
  // Folders set-group-id for the group alone; secrets the account's alone.
  for (const char* folder : {"VLService", "VLManager", "VLManager/TempData", "VLManager/VoiceData",
                             "VLHttpServer", "VLConsole", "VLConsole/TempData", "locks"}) {
    const Stat s = StatOf(root_ / folder);
    EXPECT_EQ(s.owner + ":" + s.group, "vocalon:vocalon") << folder;
    EXPECT_EQ(s.mode, 02770u) << folder;
  }
  // The uninstaller runs as root: it, its wizard and the root folder they lie in are root's,
  // and the service account can neither replace nor rename anything there.
  for (const char* entry : {"", "Uninstall", "UninstallWizard"}) {
    const Stat s = StatOf(root_ / entry);
    EXPECT_EQ(s.owner + ":" + s.group, "root:vocalon") << entry;
    EXPECT_EQ(s.mode, 0750u) << entry;
  }
  EXPECT_EQ(CheckRootOnly(root_ / "Uninstall"), "");
  const std::string uninstaller = Read(root_ / "Uninstall");
  for (std::vector<std::string> attempt :
       {std::vector<std::string>{"/bin/cp", "/bin/true", (root_ / "Uninstall").string()},
        {"/bin/mv", (root_ / "Uninstall").string(), (root_ / "VLService/Uninstall").string()},
        {"/bin/mv", (root_ / "VLService").string(), (root_ / "moved").string()},
        {"/bin/cp", "/bin/true", (root_ / "Uninstall2").string()}}) {
    SpawnOptions asAccount;
    asAccount.user = "vocalon";
    const fs::path program = attempt.front();
    attempt.erase(attempt.begin());
    ProcessHandle h = SpawnProcess(program, attempt, asAccount);
    ASSERT_TRUE(h.Valid() && h.Wait(60s)) << attempt.back();
    EXPECT_NE(h.ExitStatus(), 0) << attempt.back();
  }
  EXPECT_TRUE(Read(root_ / "Uninstall") == uninstaller);
  EXPECT_TRUE(fs::is_directory(root_ / "VLService"));
  EXPECT_EQ(StatOf(Manager() / "data").mode, 0600u);
  for (const char* file : {"QT", "QB", "QC", "QMS", "Records.db", "Language.db"}) {
    EXPECT_TRUE(fs::exists(Manager() / file)) << file;
    EXPECT_EQ(StatOf(Manager() / file).mode, 0660u) << file;
  }
  // The manual under the name the console opens; the announcement beside the recordings.
  EXPECT_EQ(Read(root_ / "Vocalon6 Инструкция.pdf"), "%PDF-1.4 the manual");
  EXPECT_EQ(Read(Manager() / kAnnouncement), "RIFF announcement");

  // The seed: golden bytes, one administrator with an empty password.
  Registry registry(RegistryFile());
  auto key = ParseSettingsKey(registry.GetString(names::kRegistryRoot, names::kSettingsKeyValue).value_or(""));
  ASSERT_TRUE(key);
  UsersAndSettingsFile expected = seed::SeedSettings(Manager());
  EXPECT_TRUE(Read(Manager() / "data") == EncodeSettingsFile(expected, *key));

  // The registry values, and the registry's folder the group's (VLHttp rewrites the file).
  EXPECT_EQ(registry.GetString(names::kRegistryRoot, "path"), root_.string());
  EXPECT_EQ(registry.GetString(names::kConsoleRegistryKey, names::kConsoleTempDataValue), " ");
  EXPECT_EQ(registry.GetDword(names::kServiceRegistryKey, names::kStartWithConsoleValue), 1u);
  EXPECT_EQ(registry.GetDword(names::kServiceRegistryKey, names::kTreyValue), 1u);
  EXPECT_FALSE(registry.GetString(names::kRunRegistryKey, names::kLauncherRunValue));
  EXPECT_EQ(StatOf(RegistryFile().parent_path()).mode, 02770u);

  // The unit, installed disabled, checked by systemd's own reader.
  const fs::path unit = system_ / "etc/systemd/system/VLService.service";
  EXPECT_NE(Read(unit).find("ExecStart=\"" + (root_ / "VLService/VLService").string() + "\""), std::string::npos);
  EXPECT_NE(Read(unit).find("User=vocalon"), std::string::npos);
  EXPECT_FALSE(fs::exists(system_ / "etc/systemd/system/multi-user.target.wants/VLService.service"));
  // The root-owned path units that take the group's requests for automatic start, watching
  // the registry's folder.
  std::string units = "'" + unit.string() + "'";
  for (ServiceStartType type : {ServiceStartType::Automatic, ServiceStartType::Demand}) {
    const fs::path path = unit.parent_path() / AutostartPathUnitName(type);
    EXPECT_NE(Read(path).find("PathExists=" + (RegistryFile().parent_path() / AutostartRequestName(type)).string()),
              std::string::npos)
        << Read(path);
    EXPECT_EQ(StatOf(path).mode, 0644u);
    units += " '" + path.string() + "' '" + (unit.parent_path() / AutostartServiceUnitName(type)).string() + "'";
  }
  if (access("/usr/bin/systemd-analyze", X_OK) == 0) {
    auto verify = RunCommand("/bin/sh", {"-c", "/usr/bin/systemd-analyze verify " + units + " 2>&1"}, 120s);
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->exitStatus, 0) << verify->output;
  }
  EXPECT_EQ(Read(system_ / "etc/udev/rules.d/70-vocalon.rules"), UdevRuleText());
  EXPECT_EQ(Read(system_ / "etc/polkit-1/rules.d/50-vocalon.rules"), PolkitRuleText());

  // The menu and the launcher at logon, checked by the desktop entry validator.
  const fs::path autostart = system_ / "etc/xdg/autostart/vocalon-launcher.desktop";
  EXPECT_NE(Read(autostart).find("VLService/VLLauncher\" \"/avto\""), std::string::npos) << Read(autostart);
  std::vector<fs::path> entries = {autostart};
  for (const char* e : {"vocalon6-console.desktop", "vocalon6-launcher.desktop", "vocalon6-manual.desktop",
                        "vocalon6-uninstall.desktop"}) {
    EXPECT_TRUE(fs::exists(system_ / "usr/share/applications" / e)) << e;
    entries.push_back(system_ / "usr/share/applications" / e);
  }
  if (access("/usr/bin/desktop-file-validate", X_OK) == 0)
    for (const fs::path& e : entries) {
      auto check = RunCommand("/bin/sh", {"-c", "/usr/bin/desktop-file-validate '" + e.string() + "' 2>&1"}, 60s);
      ASSERT_TRUE(check);
      EXPECT_EQ(check->exitStatus, 0) << e << ": " << check->output;
      EXPECT_EQ(check->output, "") << e;
    }

  // No systemd here: the service is registered with the supervisor, for the group to start.
  auto config = MakeSupervisorServiceControl(root_ / "run")->QueryConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->program, root_ / "VLService/VLService");
}

TEST_F(SetupCommandLine, PasswordFromAFileIsStoredAsItsHash) {
  Write(base_ / "password", "Секрет 7\n");
  ASSERT_EQ(RunInstaller({"--root", root_.string(), "--server-only", "--password-file", (base_ / "password").string()}), 0)
      << output_;
  auto key = ParseSettingsKey(Registry(RegistryFile()).GetString(names::kRegistryRoot, names::kSettingsKeyValue).value_or(""));
  ASSERT_TRUE(key);
  auto data = LoadSettingsFile((Manager() / "data").string(), *key);
  ASSERT_TRUE(data) << data.error();
  ASSERT_EQ(data->Users.size(), 1u);
  EXPECT_TRUE(IsPasswordHash(data->Users[0].Password));
  EXPECT_TRUE(VerifyPassword(data->Users[0].Password, "Секрет 7"));
  EXPECT_FALSE(VerifyPassword(data->Users[0].Password, "Секрет"));
  // Server only: no console, no console values.
  EXPECT_FALSE(fs::exists(root_ / "VLConsole"));
  EXPECT_EQ(Registry(RegistryFile()).GetDword(names::kServiceRegistryKey, names::kStartWithConsoleValue), 0u);
  EXPECT_FALSE(fs::exists(system_ / "usr/share/applications/vocalon6-console.desktop"));
}

TEST_F(SetupCommandLine, ReinstallKeepsUsersLineNamesRecordingsAndCalls) {
  ASSERT_EQ(RunInstaller({"--root", root_.string(), "--empty-password"}), 0) << output_;
  auto key = *ParseSettingsKey(Registry(RegistryFile()).GetString(names::kRegistryRoot, names::kSettingsKeyValue).value_or(""));
  // What the running system made since: a second user, a named line, a recording, a call.
  auto data = LoadSettingsFile((Manager() / "data").string(), key);
  ASSERT_TRUE(data);
  UserData operatorUser;
  operatorUser.UserName = "Operator";
  operatorUser.Password = "pw";
  data->Users.push_back(operatorUser);
  ASSERT_TRUE(SaveSettingsFile((Manager() / "data").string(), *data, key));
  const std::string users = Read(Manager() / "data");
  std::string error;
  ASSERT_TRUE(seed::AddNamedQtRecorder(root_, "KORVID_QT101603", error)) << error;
  const std::string lines = Read(Manager() / "QT");
  Write(Manager() / "VoiceData/2026/call.wav", "RIFF recording");
  Write(Manager() / "Records.db", "the call database as it grew");
  Write(Manager() / "Language.db", "an old language table");
  Write(root_ / "VLService/VLService", "an older program");

  // Again, without a password: there are users already.
  ASSERT_EQ(RunInstaller({"--root", root_.string()}), 0) << output_;
  EXPECT_TRUE(Read(Manager() / "data") == users);
  EXPECT_TRUE(Read(Manager() / "QT") == lines);
  EXPECT_EQ(Read(Manager() / "VoiceData/2026/call.wav"), "RIFF recording");
  EXPECT_EQ(Read(Manager() / "Records.db"), "the call database as it grew");
  EXPECT_EQ(Read(Manager() / "Language.db").substr(0, 15), "SQLite format 3");
  EXPECT_TRUE(Read(root_ / "VLService/VLService") == Read(test::BuiltProgramsDir() / "VLService"));
  EXPECT_EQ(StatOf(Manager() / "VoiceData/2026/call.wav").owner, "vocalon");
}

// An older installation as the registry names it: the nine files that mark one, with a
// users-and-settings file of two users written with the default key.
UsersAndSettingsFile MakeOlderInstallation(const fs::path& old, const fs::path& registryFile) {
  for (const char* marker : {"VLConsole/VLConsole", "VLHttpServer/VLHttp", "VLManager/VLManager", "VLManager/QB",
                             "VLManager/QT", "VLManager/Language.db", "VLService/VLService", "VLService/VLLauncher"})
    Write(old / marker, std::string("older ") + marker);
  Write(old / "VLManager/Records.db", "the older call database");
  Write(old / "VLManager/QC", "older QC");
  UsersAndSettingsFile settings = seed::SeedSettings(old / "VLManager");
  UserData operatorUser;
  operatorUser.UserName = "Operator";
  operatorUser.Password = "pw";
  operatorUser.DeleteRecords = true;
  settings.Users.push_back(operatorUser);
  settings.QtFileFormat = G711Format(kTagMulaw, 1);
  settings.OtherFileFormat = G729Format();
  settings.MinCallSeconds = 3;
  EXPECT_TRUE(SaveSettingsFile((old / "VLManager/data").string(), settings, LoadSettingsKey(Registry(registryFile))));
  EXPECT_FALSE(Registry(registryFile).SetString(names::kRegistryRoot, "path", old.string()));
  return settings;
}

TEST_F(SetupCommandLine, UpgradeOfA5InstallationRenamesItFirstAndConvertsItsSettings) {
  const fs::path old = base_ / "opt/Vocalon5";
  UsersAndSettingsFile before = MakeOlderInstallation(old, RegistryFile());
  // Its users are kept: no password is asked for.
  ASSERT_EQ(RunInstaller({"--root", root_.string()}), 0) << output_;
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(Read(Manager() / "QB"), "older VLManager/QB");
  EXPECT_EQ(Read(Manager() / "Records.db"), "the older call database");
  EXPECT_TRUE(Read(root_ / "VLService/VLService") == Read(test::BuiltProgramsDir() / "VLService"));

  auto after = LoadSettingsFile((Manager() / "data").string(), LoadSettingsKey(Registry(RegistryFile())));
  ASSERT_TRUE(after) << after.error();
  ASSERT_EQ(after->Users.size(), 2u);
  EXPECT_EQ(after->Users[1].UserName, "Operator");
  EXPECT_TRUE(VerifyPassword(after->Users[1].Password, "pw"));
  EXPECT_EQ(after->Users[1].Description, "");
  EXPECT_EQ(after->MinCallSeconds, 3);
  EXPECT_EQ(after->StorageFolder, (base_ / "opt/Vocalon6/VLManager").string());
  EXPECT_EQ(after->DatabaseFolder, (base_ / "opt/Vocalon6/VLManager").string());
  EXPECT_TRUE(SameFormatNumbers(after->QtFileFormat, QtRecordingFormat()));
  EXPECT_TRUE(SameFormatNumbers(after->OtherFileFormat, OtherRecordingFormat()));
  EXPECT_EQ(Registry(RegistryFile()).GetString(names::kRegistryRoot, "path"), root_.string());
}

TEST_F(SetupCommandLine, InstallIntoAnotherFolderTakesTheOlderInstallationsFiles) {
  const fs::path old = base_ / "elsewhere/Vocalon6";
  MakeOlderInstallation(old, RegistryFile());
  const std::string data = Read(old / "VLManager/data");
  ASSERT_EQ(RunInstaller({"--root", root_.string()}), 0) << output_;
  EXPECT_EQ(Read(Manager() / "QT"), "older VLManager/QT");
  EXPECT_EQ(Read(Manager() / "QC"), "older QC");
  EXPECT_EQ(Read(Manager() / "Records.db"), "the older call database");
  EXPECT_TRUE(Read(Manager() / "data") == data);  // a 6.x file is taken as it is
  EXPECT_EQ(Read(Manager() / "Language.db").substr(0, 15), "SQLite format 3");
  EXPECT_EQ(Read(old / "VLManager/QT"), "older VLManager/QT");  // the older one is left alone
}

TEST(UpgradeSettingsTest, OnlyTheFirstVocalon5OfTheTwoFoldersChanges) {
  UsersAndSettingsFile s;
  s.StorageFolder = "D:\\Rec\\Vocalon5\\VLManager\\Vocalon5";
  s.DatabaseFolder = "/srv/calls";
  s.WinTariffFolder = "/mnt/Vocalon5";
  s.QtFileFormat = G729Format();
  UpgradeSettings(s);
  EXPECT_EQ(s.StorageFolder, "D:\\Rec\\Vocalon6\\VLManager\\Vocalon5");
  EXPECT_EQ(s.DatabaseFolder, "/srv/calls");
  EXPECT_EQ(s.WinTariffFolder, "/mnt/Vocalon5");
  EXPECT_TRUE(SameFormatNumbers(s.QtFileFormat, QtRecordingFormat()));
}

// Runs the installed uninstaller; its exit status, its output in output_.
int RunUninstall(const fs::path& root, std::vector<std::string> args, std::string& output) {
  args.insert(args.begin(), "--remove");
  const fs::path log = root.parent_path() / "uninstall.log";
  SpawnOptions options;
  options.outputFile = log;
  std::error_code ec;
  ProcessHandle h = SpawnProcess(root / "Uninstall", args, options, &ec);
  EXPECT_TRUE(h.Valid()) << ec.message();
  EXPECT_TRUE(h.Wait(300s));
  output = Read(log);
  fs::remove(log);
  return h.ExitStatus().value_or(-1);
}

TEST_F(SetupCommandLine, UninstallRemovesWhatWasInstalledAndKeepsCallsRecordingsAndRegistry) {
  ASSERT_EQ(RunInstaller({"--root", root_.string(), "--empty-password"}), 0) << output_;
  ASSERT_TRUE(fs::exists(root_ / "Uninstall"));
  Write(Manager() / "VoiceData/2026/call.wav", "RIFF recording");
  Write(Manager() / "TempData/play1", "a notice");
  ASSERT_TRUE(MakeSupervisorServiceControl(root_ / "run")->Start());

  // The console alone: the server and the uninstaller stay.
  ASSERT_EQ(RunUninstall(root_, {"--console"}, output_), 0) << output_;
  EXPECT_FALSE(fs::exists(root_ / "VLConsole"));
  EXPECT_FALSE(fs::exists(system_ / "usr/share/applications/vocalon6-console.desktop"));
  EXPECT_TRUE(fs::exists(root_ / "VLService/VLService"));
  EXPECT_TRUE(fs::exists(root_ / "Uninstall"));
  EXPECT_EQ(MakeSupervisorServiceControl(root_ / "run")->Query(), ServiceState::Running);

  // Then the server: the service is stopped before its programs go.
  Write(RegistryFile().parent_path() / "vlservice-enable", "");  // a request not yet served
  ASSERT_EQ(RunUninstall(root_, {"--server"}, output_), 0) << output_;
  EXPECT_EQ(MakeSupervisorServiceControl(root_ / "run")->Query(), ServiceState::NotInstalled);
  for (const char* program : {"VLService", "VLManager", "VLHttp"})
    EXPECT_TRUE(FindProgramsUnderRoot(root_, program).empty()) << program;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(root_)) left.push_back(e.path().lexically_relative(root_).string());
  std::sort(left.begin(), left.end());
  // The database's journal files, which the service made, stay with it.
  std::erase_if(left, [](const std::string& name) { return name.ends_with(".db-wal") || name.ends_with(".db-shm"); });
  // Subfolders of VLManager stay, the line messages' folder among them.
  EXPECT_EQ(left, (std::vector<std::string>{"VLManager", "VLManager/Messages", "VLManager/Records.db",
                                            "VLManager/VoiceData",
                                            "VLManager/VoiceData/2026", "VLManager/VoiceData/2026/call.wav"}));
  for (const char* gone : {"etc/systemd/system/VLService.service", "etc/udev/rules.d/70-vocalon.rules",
                           "etc/polkit-1/rules.d/50-vocalon.rules", "etc/xdg/autostart/vocalon-launcher.desktop",
                           "usr/share/applications/vocalon6-launcher.desktop",
                           "usr/share/applications/vocalon6-manual.desktop",
                           "usr/share/applications/vocalon6-uninstall.desktop"})
    EXPECT_FALSE(fs::exists(system_ / gone)) << gone;
  EXPECT_TRUE(fs::is_empty(system_ / "etc/systemd/system"));  // the autostart units too
  EXPECT_FALSE(fs::exists(RegistryFile().parent_path() / "vlservice-enable"));
  EXPECT_EQ(Registry(RegistryFile()).GetString(names::kRegistryRoot, "path"), root_.string());
}

TEST_F(SetupCommandLine, UninstallTrustsNoPathItIsTold) {
  ASSERT_EQ(RunInstaller({"--root", root_.string(), "--console-only"}), 0) << output_;
  // A TempData that became a link to a folder outside: only the link goes.
  Write(base_ / "outside/keep.txt", "not ours");
  fs::remove_all(root_ / "VLConsole/TempData");
  fs::create_directory_symlink(base_ / "outside", root_ / "VLConsole/TempData");
  Registry registry(RegistryFile());
  const struct {
    const char* name;
    std::string path;
  } refused[] = {{"empty path", ""}, {"blank path", "   "}, {"another folder", (base_ / "outside").string()},
                 {"relative path", "opt/Vocalon6"}, {"the file system's root", "/"}};
  for (const auto& c : refused) {
    ASSERT_FALSE(registry.SetString(names::kRegistryRoot, "path", c.path));
    EXPECT_NE(RunUninstall(root_, {}, output_), 0) << c.name;
    EXPECT_NE(output_.find("nothing removed"), std::string::npos) << c.name << ": " << output_;
    EXPECT_TRUE(fs::exists(root_ / "VLConsole/VLConsole")) << c.name;
  }
  ASSERT_FALSE(registry.SetString(names::kRegistryRoot, "path", root_.string() + "/"));
  ASSERT_EQ(RunUninstall(root_, {}, output_), 0) << output_;
  EXPECT_EQ(Read(base_ / "outside/keep.txt"), "not ours");
  EXPECT_FALSE(fs::exists(root_));  // nothing was left: the uninstaller and the root went too
}

// Refusals come before the first write: nothing of the root, the registry or the system
// folders appears.
TEST_F(SetupCommandLine, RefusedRunsWriteNothing) {
  const std::string installer = Read(Installer());
  Write(base_ / "cut/SetupVocalon", installer.substr(0, installer.size() - 1));
  fs::permissions(base_ / "cut/SetupVocalon", fs::perms(0755));
  std::string stray = installer;
  stray.insert(installer.size() / 2, "x");
  Write(base_ / "stray/SetupVocalon", stray);
  fs::permissions(base_ / "stray/SetupVocalon", fs::perms(0755));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path installer;
    const char* extraPackages;
    const char* says;
  } cases[] = {
      {"damaged installer", {"--root", root_.string(), "--empty-password"}, base_ / "cut/SetupVocalon", "", "damaged"},
      {"a chunk longer than told", {"--root", root_.string(), "--empty-password"}, base_ / "stray/SetupVocalon", "",
       "damaged"},
      {"a package that cannot be installed", {"--root", root_.string(), "--empty-password"}, {},
       "vocalon-no-such-package", "vocalon-no-such-package"},
      {"no password for a fresh install", {"--root", root_.string()}, {}, "", "password"},
      {"relative root", {"--root", "opt/Vocalon6", "--empty-password"}, {}, "", "absolute"},
      {"a system folder", {"--root", "/etc", "--empty-password"}, {}, "", "not a folder to install into"},
      {"both components left out", {"--server-only", "--console-only", "--empty-password"}, {}, "", "exclude"},
  };
  for (const Case& c : cases) {
    setenv("VOCALON_SETUP_EXTRA_PACKAGES", c.extraPackages, 1);
    EXPECT_NE(RunInstaller(c.args, c.installer), 0) << c.name;
    EXPECT_NE(output_.find(c.says), std::string::npos) << c.name << ": " << output_;
    EXPECT_FALSE(fs::exists(base_ / "opt")) << c.name;
    EXPECT_TRUE(fs::is_empty(system_.Path())) << c.name;
  }
}

}  // namespace
}  // namespace vl::setup
