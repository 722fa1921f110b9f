// The wizard under Xvfb (Qt's offscreen platform where Xvfb is missing), installing from a
// real packed installer into a temporary root: the page order, the agreement and components
// rules, the password page, a failure that leaves Cancel usable, and pictures of every page in
// <build>/test-output/setup-wizard. Then the real installer: Setup starts the wizard program
// on the display, which the keyboard drives through a whole install, or refuses without one. Last the uninstall wizard over an installed system.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Names.h"
#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/Process.h"
#include "common/platform/Registry.h"
#include "common/platform/RootOnly.h"
#include "setup/InstallLayout.h"
#include "setup/wizard/InstallWizard.h"
#include "setup/wizard/UninstallWizard.h"
#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/XDisplay.h"

namespace vl::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path OutputFolder() { return test::TestOutputDir() / "setup-wizard"; }

test::XDisplay* gDisplay = nullptr;  // none: the offscreen platform

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the name may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) found.push_back(std::stoi(name));
  }
  return found;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

class InstallWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shipped_ = new test::TempDir;
    auto packed = RunCommand(test::BuiltProgramsDir() / "vl-pack-setup",
                             {(test::BuiltProgramsDir() / "Setup").string(), test::BuiltProgramsDir().string(),
                              (*shipped_ / "SetupVocalon").string()},
                             300s);
    ok_ = packed && packed->exitStatus == 0;
  }
  static void TearDownTestSuite() { delete shipped_; }

  void SetUp() override {
    ASSERT_TRUE(ok_);
    if (geteuid() != 0) GTEST_SKIP() << "the install makes the service account: needs root";
    setenv("VOCALON_SYSTEM_ROOT", system_.Path().c_str(), 1);
    setenv("VOCALON_REGISTRY", (system_ / "registry.ini").c_str(), 1);
    auto payload = Payload::Open(*shipped_ / "SetupVocalon", kPayloadChunks);
    ASSERT_TRUE(payload) << payload.error();
    payload_ = std::make_unique<Payload>(std::move(*payload));
    InstallOptions options;
    options.system = SystemPaths::FromEnvironment();
    wizard_ = std::make_unique<InstallWizard>(*payload_, options);
    wizard_->show();
    fs::create_directories(OutputFolder());
  }

  void Save(const char* name) { wizard_->grab().save(QString::fromStdString((OutputFolder() / name).string())); }
  void Next() { wizard_->Button2->click(); }

  // An installed system to remove, installed as the command line does.
  InstallOptions InstallDirectly(const fs::path& root, bool console = true) {
    InstallOptions options;
    options.root = root;
    options.console = console;
    options.system = SystemPaths::FromEnvironment();
    EXPECT_EQ(Install(options, *payload_), "");
    return options;
  }

  std::string Log(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static test::TempDir* shipped_;
  static bool ok_;
  test::TempDir system_, base_;
  std::unique_ptr<Payload> payload_;
  std::unique_ptr<InstallWizard> wizard_;
};
test::TempDir* InstallWizardTest::shipped_ = nullptr;
bool InstallWizardTest::ok_ = false;

TEST_F(InstallWizardTest, PagesInOrderThenInstallsWithThePasswordGiven) {
  InstallWizard& w = *wizard_;
  Save("1-welcome.png");
  Next();
  EXPECT_EQ(w.WizardStep(), 1);
  EXPECT_FALSE(w.Button2->isEnabled());  // "Я не принимаю ..." is selected at start
  Save("2-agreement.png");
  w.RadioButton1->click();
  EXPECT_TRUE(w.Button2->isEnabled());
  w.RadioButton2->click();
  EXPECT_FALSE(w.Button2->isEnabled());
  w.RadioButton1->click();
  Next();
  EXPECT_EQ(w.Edit1->text().toStdString(), "/opt/Vocalon6");
  Save("3-folder.png");
  const fs::path root = base_ / "opt/Vocalon6";
  w.Edit1->setText(QString::fromStdString(root.string()));
  Next();
  Save("4-components.png");
  w.CheckBox1->setChecked(false);
  w.CheckBox2->setChecked(false);
  Next();
  EXPECT_EQ(w.WizardStep(), 3);  // nothing chosen: Next does nothing
  w.CheckBox1->setChecked(true);
  w.CheckBox2->setChecked(true);
  Next();
  EXPECT_EQ(w.WizardStep(), 4);
  Save("5-password.png");
  w.Password1->setText(QStringLiteral("pw1"));
  w.Password2->setText(QStringLiteral("pw1"));
  int finished = -1;  // what the program's status is made of
  QObject::connect(&w, &InstallWizard::Finished, [&](bool installed) { finished = installed; });
  Next();
  // Closing the window (its title bar) does not break the install off.
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(finished, -1);
  ASSERT_TRUE(WaitFor([&] { return w.Button2->text() == QStringLiteral("Готово") || !w.ErrorLabel->text().isEmpty(); },
                      300000))
      << "the install did not end";
  EXPECT_EQ(w.ErrorLabel->text().toStdString(), "");
  Save("7-finish.png");
  EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
  EXPECT_TRUE(fs::exists(root / "VLManager/data"));
  EXPECT_TRUE(w.Button3->isEnabled());
  // Installed, however the window is closed afterwards.
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(finished, 1);
}

TEST_F(InstallWizardTest, FailedInstallShowsItsErrorAndKeepsCancel) {
  InstallWizard& w = *wizard_;
  Next();
  w.RadioButton1->click();
  Next();
  w.Edit1->setText(QStringLiteral("/etc"));  // not a folder to install into
  Next();
  w.CheckBox1->setChecked(false);  // the console alone: no password page
  Next();
  ASSERT_TRUE(WaitFor([&] { return !w.ErrorLabel->text().isEmpty(); }, 60000));
  Save("6-failed.png");
  EXPECT_NE(w.ErrorLabel->text().toStdString().find("not a folder to install into"), std::string::npos);
  EXPECT_TRUE(w.Button3->isEnabled());
  EXPECT_TRUE(w.Button1->isEnabled());
  w.Button1->click();  // back to the folder, to choose another
  EXPECT_EQ(w.WizardStep(), 2);
  EXPECT_TRUE(fs::is_empty(system_.Path()));
}

// The installer as a user starts it on a desktop: Setup writes the wizard program into a
// private folder and runs it there. The keyboard leads through the pages: Enter is Next, the
// arrows accept the agreement, Space opens the folder dialog, the password is typed twice;
// the install ends on the finish page, whose Enter closes, and Setup removes the wizard.
TEST_F(InstallWizardTest, SetupRunsTheWizardProgramOnTheDisplay) {
  if (!gDisplay) GTEST_SKIP() << "no Xvfb here";
  wizard_->hide();
  const fs::path log = base_ / "setup.log";
  SpawnOptions spawn;
  spawn.outputFile = log;
  std::error_code ec;
  ProcessHandle setup = SpawnProcess(*shipped_ / "SetupVocalon", {}, spawn, &ec);
  ASSERT_TRUE(setup.Valid()) << ec.message();
  auto window = gDisplay->WaitForWindow("^Установка Vocalon 6\\.14$", 120s);
  ASSERT_TRUE(window) << "no wizard window; Setup's output:\n" << Log(log);

  const std::vector<pid_t> children = ChildrenOf(setup.Pid());
  ASSERT_EQ(children.size(), 1u);
  const auto program = ProcessExecutable(children.front());
  ASSERT_TRUE(program);
  EXPECT_EQ(program->filename(), "SetupWizard");
  const fs::path folder = program->parent_path();
  EXPECT_TRUE(folder.filename().string().starts_with("vocalon-setup-")) << folder;
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

  auto geometry = gDisplay->Geometry(*window);
  ASSERT_TRUE(geometry);
  auto pictureShown = [&] {  // the blue picture of the welcome and finish pages
    auto shot = gDisplay->Capture();
    return shot && shot->CountColour(0x1f, 0x5f, 0xa8, *geometry) > 10000;
  };
  EXPECT_TRUE(WaitFor(pictureShown, 30000));
  EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-1-welcome.png"));
  ASSERT_TRUE(gDisplay->Focus(*window));
  ASSERT_TRUE(gDisplay->Key("Return"));  // Next
  EXPECT_TRUE(WaitFor([&] { return !pictureShown(); }, 30000)) << "Enter did not leave the welcome page";
  EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-2-agreement.png"));
  ASSERT_TRUE(gDisplay->Key("Up"));  // "Я принимаю ..."
  ASSERT_TRUE(gDisplay->Key("Return"));
  // The folder: "Обзор..." has the focus; the dialog takes a typed folder.
  ASSERT_TRUE(gDisplay->Key("space"));
  auto dialog = gDisplay->WaitForWindow("^Выберите каталог$", 60s);
  ASSERT_TRUE(dialog) << "no folder dialog";
  ASSERT_TRUE(gDisplay->Focus(*dialog));
  ASSERT_TRUE(gDisplay->Type(base_.Path().string()));
  ASSERT_TRUE(gDisplay->Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return gDisplay->FindWindows("^Выберите каталог$").empty(); }, 30000));
  ASSERT_TRUE(gDisplay->Focus(*window));
  EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-3-folder.png"));
  ASSERT_TRUE(gDisplay->Key("Return"));  // to the components
  ASSERT_TRUE(gDisplay->Key("Return"));  // both chosen: the password
  ASSERT_TRUE(gDisplay->Type("pw2"));
  ASSERT_TRUE(gDisplay->Key("Tab"));
  ASSERT_TRUE(gDisplay->Type("pw2"));
  EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-4-password.png"));
  ASSERT_TRUE(gDisplay->Key("Return"));  // the install
  EXPECT_TRUE(WaitFor(pictureShown, 300000)) << "no finish page; Setup's output:\n" << Log(log);
  EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-5-finish.png"));
  ASSERT_TRUE(gDisplay->Key("Return"));  // "Готово"
  ASSERT_TRUE(setup.Wait(60s)) << Log(log);
  EXPECT_EQ(setup.ExitStatus(), 0) << Log(log);
  EXPECT_FALSE(fs::exists(folder)) << "the wizard stayed behind";

  const fs::path root = base_ / "Vocalon6";
  EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
  const SettingsKey key = LoadSettingsKey(Registry(SystemPaths::FromEnvironment().registryFile));
  auto settings = LoadSettingsFile((root / "VLManager/data").string(), key);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_TRUE(VerifyPassword(settings->Users.front().Password, "pw2"));
}

// Escape cancels: Setup ends having installed nothing and removed the wizard.
TEST_F(InstallWizardTest, EscapeCancelsTheWizardProgram) {
  if (!gDisplay) GTEST_SKIP() << "no Xvfb here";
  wizard_->hide();
  const fs::path log = base_ / "setup.log";
  SpawnOptions spawn;
  spawn.outputFile = log;
  ProcessHandle setup = SpawnProcess(*shipped_ / "SetupVocalon", {}, spawn);
  auto window = gDisplay->WaitForWindow("^Установка Vocalon 6\\.14$", 120s);
  ASSERT_TRUE(window) << Log(log);
  const std::vector<pid_t> children = ChildrenOf(setup.Pid());
  ASSERT_EQ(children.size(), 1u);
  const auto program = ProcessExecutable(children.front());
  ASSERT_TRUE(program);
  ASSERT_TRUE(gDisplay->Focus(*window));
  ASSERT_TRUE(gDisplay->Key("Escape"));
  ASSERT_TRUE(setup.Wait(60s)) << Log(log);
  EXPECT_EQ(setup.ExitStatus(), 1) << Log(log);
  EXPECT_FALSE(fs::exists(program->parent_path()));
  EXPECT_TRUE(fs::is_empty(system_.Path()));
}

// Without a display Setup says how to install without a window, and writes nothing.
TEST_F(InstallWizardTest, SetupWithoutADisplayPointsToTheCommandLine) {
  wizard_->hide();
  const fs::path log = base_ / "setup.log";
  const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  SpawnOptions spawn;
  spawn.outputFile = log;
  ProcessHandle setup = SpawnProcess(*shipped_ / "SetupVocalon", {}, spawn);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(setup.Wait(60s));
  EXPECT_EQ(setup.ExitStatus(), 2);
  EXPECT_NE(Log(log).find("--install"), std::string::npos) << Log(log);
  EXPECT_TRUE(fs::is_empty(system_.Path()));
}

// The uninstall wizard over an installed system: the console first (the server and the
// wizard stay), then the server (all goes but the calls, the recordings and the registry).
TEST_F(InstallWizardTest, UninstallWizardRemovesTheChosenComponents) {
  wizard_->hide();
  const fs::path root = base_ / "opt/Vocalon6";
  const InstallOptions options = InstallDirectly(root);
  ASSERT_TRUE(fs::exists(root / "UninstallWizard"));
  const fs::path menuEntry = options.system.applicationsDir / "vocalon6-uninstall.desktop";
  EXPECT_NE(Log(menuEntry).find("Exec=\"" + (root / "UninstallWizard").string() + "\""), std::string::npos)
      << Log(menuEntry);

  // The program itself, as the menu starts it: its window, and Escape closes it.
  if (gDisplay) {
    const fs::path log = base_ / "uninstall.log";
    SpawnOptions spawn;
    spawn.outputFile = log;
    ProcessHandle program = SpawnProcess(root / "UninstallWizard", {}, spawn);
    auto window = gDisplay->WaitForWindow("^Удаление Vocalon 6$", 120s);
    ASSERT_TRUE(window) << Log(log);
    EXPECT_TRUE(gDisplay->SavePng(OutputFolder() / "screen-u1-intro.png"));
    ASSERT_TRUE(gDisplay->Focus(*window));
    ASSERT_TRUE(gDisplay->Key("Escape"));
    ASSERT_TRUE(program.Wait(60s));
    EXPECT_EQ(program.ExitStatus(), 1);
    EXPECT_TRUE(fs::exists(root / "VLConsole/VLConsole"));
  }

  auto removal = [&](bool server, bool console, const char* picture) {
    UninstallWizard u(root);
    u.show();
    if (picture) u.grab().save(QString::fromStdString((OutputFolder() / "u1-intro.png").string()));
    u.Button2->click();
    EXPECT_EQ(u.WizardStep(), 1);
    EXPECT_EQ(u.Label1->text(), QStringLiteral("Выбор компонентов для удаления"));
    EXPECT_FALSE(u.CheckBox1->isChecked() || u.CheckBox2->isChecked());
    u.Button2->click();
    EXPECT_EQ(u.WizardStep(), 1);  // nothing chosen: Next does nothing
    u.CheckBox1->setChecked(server);
    u.CheckBox2->setChecked(console);
    if (picture) u.grab().save(QString::fromStdString((OutputFolder() / "u2-components.png").string()));
    int finished = -1;
    QObject::connect(&u, &UninstallWizard::Finished, [&](bool removed) { finished = removed; });
    u.Button2->click();
    EXPECT_FALSE(u.Button3->isEnabled());  // the removal is not broken off, nor by closing
    u.close();
    EXPECT_TRUE(u.isVisible());
    EXPECT_EQ(finished, -1);
    EXPECT_TRUE(WaitFor([&] { return u.Button3->isEnabled(); }, 300000));
    EXPECT_EQ(u.ErrorLabel->text().toStdString(), "");
    EXPECT_EQ(u.Label1->text(), QStringLiteral("Программа Vocalon 6 удалена"));
    EXPECT_EQ(u.Button2->text(), QStringLiteral("Готово"));
    EXPECT_FALSE(u.Button1->isVisible());
    if (picture) u.grab().save(QString::fromStdString((OutputFolder() / picture).string()));
    u.close();  // removed, however the window is closed
    EXPECT_EQ(finished, 1);
  };
  removal(false, true, "u3-done.png");
  EXPECT_FALSE(fs::exists(root / "VLConsole"));
  EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
  EXPECT_TRUE(fs::exists(root / "UninstallWizard"));
  EXPECT_TRUE(fs::exists(menuEntry));
  removal(true, false, nullptr);
  EXPECT_FALSE(fs::exists(root / "UninstallWizard"));
  EXPECT_FALSE(fs::exists(root / "Uninstall"));
  EXPECT_FALSE(fs::exists(menuEntry));
  EXPECT_TRUE(fs::exists(root / "VLManager/Records.db"));
}

// A removal that is refused stays on the progress page with its reason; Cancel ends, Back
// goes to the components.
TEST_F(InstallWizardTest, UninstallWizardShowsARefusalAndKeepsCancel) {
  wizard_->hide();
  const fs::path root = base_ / "opt/Vocalon6";
  const InstallOptions options = InstallDirectly(root, false);
  ASSERT_TRUE(fs::exists(root / "VLService/VLService"));
  // The registry names another installation: this uninstaller removes nothing.
  Registry(options.system.registryFile).SetString(names::kRegistryRoot, "path", (base_ / "other").string());
  UninstallWizard u(root);
  u.show();
  u.Button2->click();
  u.CheckBox1->setChecked(true);
  u.Button2->click();
  ASSERT_TRUE(WaitFor([&] { return !u.ErrorLabel->text().isEmpty(); }, 300000));
  u.grab().save(QString::fromStdString((OutputFolder() / "u4-refused.png").string()));
  EXPECT_NE(u.ErrorLabel->text().toStdString().find("nothing removed"), std::string::npos)
      << u.ErrorLabel->text().toStdString();
  EXPECT_TRUE(u.Button3->isEnabled());
  EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
  u.Button1->click();
  EXPECT_EQ(u.WizardStep(), 1);
}

// Uninstall runs as root. A copy that the service account or a member of its group could
// have replaced (its owner, its mode, the folder it lies in) is refused before it runs, with
// the reason on the progress page, and nothing is removed.
TEST_F(InstallWizardTest, UninstallWizardRefusesAnUninstallerOthersCouldHaveChanged) {
  wizard_->hide();
  const fs::path root = base_ / "opt/Vocalon6";
  InstallDirectly(root);
  const fs::path uninstall = root / "Uninstall";
  ASSERT_TRUE(fs::exists(uninstall));
  const passwd* account = getpwnam("vocalon");
  ASSERT_TRUE(account);
  struct Case {
    const char* name;
    std::function<void()> tamper, repair;
  };
  const Case cases[] = {
      {"the account's own", [&] { ASSERT_EQ(chown(uninstall.c_str(), account->pw_uid, -1), 0); },
       [&] { ASSERT_EQ(chown(uninstall.c_str(), 0, -1), 0); }},
      {"group-writable", [&] { chmod(uninstall.c_str(), 0770); }, [&] { chmod(uninstall.c_str(), 0750); }},
      {"in a group-writable root", [&] { chmod(root.c_str(), 02770); }, [&] { chmod(root.c_str(), 0750); }},
      {"a link to a program elsewhere",
       [&] {
         fs::rename(uninstall, base_ / "Uninstall");
         fs::create_symlink(base_ / "Uninstall", uninstall);
       },
       [&] {
         fs::remove(uninstall);
         fs::rename(base_ / "Uninstall", uninstall);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.tamper();
    UninstallWizard u(root);
    int finished = -1;
    QObject::connect(&u, &UninstallWizard::Finished, [&](bool removed) { finished = removed; });
    u.show();
    u.Button2->click();
    u.CheckBox1->setChecked(true);
    u.CheckBox2->setChecked(true);
    u.Button2->click();
    EXPECT_NE(u.ErrorLabel->text().toStdString().find("may have been changed by others than root"), std::string::npos)
        << u.ErrorLabel->text().toStdString();
    EXPECT_TRUE(u.Button3->isEnabled());
    EXPECT_TRUE(u.Button1->isEnabled());
    u.close();
    EXPECT_EQ(finished, 0);
    c.repair();
    EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
    EXPECT_TRUE(fs::exists(root / "VLConsole/VLConsole"));
  }
  EXPECT_EQ(CheckRootOnly(uninstall), "");  // repaired: the check holds again
}

}  // namespace
}  // namespace vl::setup

// The X11 platform's D-Bus connection keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Under Xvfb where it is installed, so the pictures are what a desktop shows.
  unsetenv("WAYLAND_DISPLAY");
  vl::test::TempDir work;
  std::unique_ptr<vl::test::XDisplay> display;
  if (vl::test::MissingDisplayTools().empty()) {
    display = std::make_unique<vl::test::XDisplay>(work.Path());
    if (display->Started()) vl::setup::gDisplay = display.get();
  }
  setenv("QT_QPA_PLATFORM", vl::setup::gDisplay ? "xcb" : "offscreen", 1);
  // Qt's own allocations outlive the programs' end; leaks are not what these tests look at.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  int status = 0;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
