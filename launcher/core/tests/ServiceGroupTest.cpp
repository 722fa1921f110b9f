// Service control for the accounts of group "vocalon": as root the test makes the group (when
// missing; it stays), a member and an outsider, and runs the launcher's logic in a child
// process as each. Elsewhere it skips and says why.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/core/tests/LauncherFixture.h"

namespace vl::launcher::test {
namespace {

bool RunAsRoot(const std::vector<std::string>& args) {
  auto r = RunCommand(args[0], std::vector<std::string>(args.begin() + 1, args.end()), 30s);
  return r && r->exitStatus == 0;
}

class ServiceGroupTest : public LauncherTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the group vocalon and its test accounts";
    for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/groupadd", "/usr/sbin/groupdel"})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << "needs " << tool << " (package passwd)";
    // The group stays once made, as an installation's does: Setup's tests may be making the
    // account vocalon with it at this moment, and a group deleted under them fails them.
    if (!getgrnam("vocalon")) RunAsRoot({"/usr/sbin/groupadd", "--system", "vocalon"});
    const group* made = getgrnam("vocalon");
    ASSERT_TRUE(made) << "cannot make the group vocalon";
    gid_ = made->gr_gid;
    const std::string tag = std::to_string(getpid() % 100000);
    member_ = "vlmember" + tag;
    outsider_ = "vloutsider" + tag;
    ASSERT_TRUE(RunAsRoot({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "-G", "vocalon",
                           member_}));
    ASSERT_TRUE(RunAsRoot({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", outsider_}));
    madeUsers_ = true;

    // The root as an installation gives it to the group: folders 2770, files group-readable.
    fs::create_directories(SupervisorStateDir(root_.Path()));
    for (const auto& e : fs::recursive_directory_iterator(root_.Path())) Share(e.path());
    Share(root_.Path());
    ASSERT_EQ(chmod(root_.Path().c_str(), 02770), 0);
  }

  void TearDown() override {
    for (const char* user : {member_.c_str(), outsider_.c_str()})
      if (passwd* pw = getpwnam(user))
        for (auto [folder, name] : kStandIns)
          for (const RunningProgram& p : FindProgramsUnderRoot(root_.Path(), name))
            if (ProcessUser(p.pid) == pw->pw_uid) TerminateProcess(p, 5s);
    if (madeUsers_) {
      RunAsRoot({"/usr/sbin/userdel", member_});
      RunAsRoot({"/usr/sbin/userdel", outsider_});
    }
  }

  void Share(const fs::path& p) const {
    ASSERT_EQ(lchown(p.c_str(), 0, gid_), 0) << p;
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) {
      ASSERT_EQ(chmod(p.c_str(), 02770), 0);
    } else if (S_ISREG(st.st_mode)) {
      ASSERT_EQ(chmod(p.c_str(), (st.st_mode & 0700) | ((st.st_mode & 0700) >> 3)), 0);
    }
  }

  // Runs `body` in a child as `user` (with its groups); its exit code, 0 for success.
  int As(const std::string& user, const std::function<int()>& body) {
    passwd* pw = getpwnam(user.c_str());
    if (!pw) return -1;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    const pid_t child = fork();
    if (child == 0) {
      if (initgroups(user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(100);
      _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
    return WEXITSTATUS(status);
  }

  // The launcher's logic as it runs for the account, with the real check of service control.
  static std::unique_ptr<TForm1> RealForm(const fs::path& root) {
    LauncherOptions options;
    options.root = root;
    options.registryFile = root / "registry.ini";
    options.startConsole = [] { return true; };
    return std::make_unique<TForm1>(std::move(options));
  }

  bool madeUsers_ = false;
  gid_t gid_ = 0;
  std::string member_, outsider_;
};

TEST_F(ServiceGroupTest, MemberMayControlTheServiceAnOutsiderMayNot) {
  const fs::path stateDir = SupervisorStateDir(root_.Path());
  auto usable = [&] {
    return (ServiceControlUsable(ServiceBackend::Supervisor, stateDir) ? 1 : 0) |
           (ServiceControlUsable(ServiceBackend::Systemd, stateDir) ? 2 : 0) | (InServiceGroup() ? 4 : 0);
  };
  EXPECT_EQ(As(member_, usable), 7);
  EXPECT_EQ(As(outsider_, usable), 0);
}

TEST_F(ServiceGroupTest, OutsiderGetsTheAdministratorMessage) {
  const fs::path root = root_.Path();
  EXPECT_EQ(As(outsider_,
               [&] {
                 auto form = RealForm(root);
                 StartOutcome out = form->FormCreate(std::nullopt);
                 if (form->ScmUsable()) return 1;
                 if (out.message != kRunAsAdministratorText || !out.endNow) return 2;
                 return 0;
               }),
            0);
  EXPECT_EQ(control_->Query(), ServiceState::Stopped);
}

TEST_F(ServiceGroupTest, MemberStartsRestartsAndStopsTheRecordingSide) {
  SetDword(names::kTreyValue, 1);
  Share(root_.RegistryFile());
  const fs::path root = root_.Path();
  auto allRun = [&](int times) {
    return WaitUntil([&] { return Count(names::kManager, "start") == times && Count(names::kServer, "start") == times; },
                     30s);
  };
  const int result = As(member_, [&] {
    auto form = RealForm(root);
    StartOutcome out = form->FormCreate(std::nullopt);
    if (!form->ScmUsable() || !out.showIcon) return 1;
    if (!allRun(1)) return 2;
    form->N3Click();
    if (!allRun(2) || Count(names::kService, "stop") != 1) return 3;
    form->N2Click();
    if (!WaitUntil([&] { return Count(names::kServer, "stop") == 2 && Count(names::kManager, "stop") == 2; }, 30s))
      return 4;
    return form->AllModulesRunning() ? 5 : 0;
  });
  EXPECT_EQ(result, 0) << Journal();
  EXPECT_EQ(Count(names::kService, "start"), 2);
  EXPECT_EQ(Count(names::kService, "stop"), 2);
  EXPECT_EQ(control_->Query(), ServiceState::Stopped);
}

}  // namespace
}  // namespace vl::launcher::test
