// The check the uninstall wizard makes before it has root run Uninstall: only a program that
// no one but root could have put in place passes.
#include "common/platform/RootOnly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "setup/tests/TestFiles.h"
#include "tests/support/TempDir.h"

namespace vl::setup {
namespace {

namespace fs = std::filesystem;

TEST(RootOnly, PassesOnlyWhatNoOneButRootCouldHavePutThere) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners: needs root";
  constexpr uid_t kOther = 4321;
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& program)> change;
    const char* why;  // empty: passes
  };
  const Case cases[] = {
      {"root's program in root's folders", [](auto&, auto&) {}, ""},
      {"a sticky folder on the way", [](auto& folder, auto&) { chmod(folder.c_str(), 01777); }, ""},
      {"the program another user's", [](auto&, auto& p) { ASSERT_EQ(lchown(p.c_str(), kOther, 0), 0); },
       "belongs to user id 4321"},
      {"the program group-writable", [](auto&, auto& p) { chmod(p.c_str(), 0770); }, "may be changed by others"},
      {"the program writable by all", [](auto&, auto& p) { chmod(p.c_str(), 0757); }, "may be changed by others"},
      {"its folder group-writable", [](auto& folder, auto&) { chmod(folder.c_str(), 02770); },
       "may be changed by others"},
      {"its folder another user's", [](auto& folder, auto&) { ASSERT_EQ(lchown(folder.c_str(), kOther, 0), 0); },
       "belongs to user id 4321"},
      {"the program a link to root's program",
       [](auto& folder, auto& p) {
         fs::rename(p, folder / "real");
         fs::create_symlink(folder / "real", p);
       },
       "symbolic link"},
      {"its folder a link",
       [](auto& folder, auto&) {
         fs::rename(folder, folder.parent_path() / "real");
         fs::create_symlink(folder.parent_path() / "real", folder);
       },
       "symbolic link"},
      {"the program a folder",
       [](auto&, auto& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "not a program file"},
      {"no program", [](auto&, auto& p) { fs::remove(p); }, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir base;
    chmod(base.Path().c_str(), 0755);
    const fs::path folder = base / "opt";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    const fs::path program = folder / "Uninstall";
    test_files::Write(program, "#!/bin/sh\n");
    chmod(program.c_str(), 0750);
    c.change(folder, program);
    const std::string why = CheckRootOnly(program);
    if (*c.why == '\0') EXPECT_EQ(why, "");
    else EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  for (const char* path : {"opt/Uninstall", "/opt/../opt/Uninstall", "/opt/./Uninstall", "/"})
    EXPECT_NE(CheckRootOnly(path), "") << path;
}

}  // namespace
}  // namespace vl::setup
