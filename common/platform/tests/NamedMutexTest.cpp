#include "common/platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/platform/ExchangeFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/InstallRoot.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A child process that runs body and exits with its result (0 = fine).
pid_t Fork(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each holder appends "<" and ">" around a pause; an overlap shows up as "<<".
int AppendInterval(NamedMutex& m, const fs::path& log, char who) {
  for (int i = 0; i < 20; ++i) {
    NamedMutexGuard guard(m);
    if (!guard.OwnsLock()) return 1;
    std::string text = test::ReadAll(log);
    if (WriteExchangeFile(log, text + '<' + who)) return 2;
    std::this_thread::sleep_for(1ms);
    text = test::ReadAll(log);
    if (WriteExchangeFile(log, text + who + '>')) return 2;
  }
  return 0;
}

void ExpectNoOverlap(const std::string& log, size_t intervals) {
  ASSERT_EQ(log.size(), intervals * 4);
  for (size_t i = 0; i < log.size(); i += 4) {
    EXPECT_EQ(log[i], '<');
    EXPECT_EQ(log[i + 1], log[i + 2]) << "interval " << i / 4 << " interleaved: " << log;
    EXPECT_EQ(log[i + 3], '>');
  }
}

TEST(NamedMutex, TwoProcessesExcludeEachOther) {
  test::TempDir dir;
  const fs::path log = dir / "log";
  NamedMutex parent("mutexconv", dir / "locks");
  pid_t child = Fork([&] {
    NamedMutex m("mutexconv", dir / "locks");
    return AppendInterval(m, log, 'c');
  });
  EXPECT_EQ(AppendInterval(parent, log, 'p'), 0);
  EXPECT_EQ(ExitCode(child), 0);
  ExpectNoOverlap(test::ReadAll(log), 40);
}

TEST(NamedMutex, TwoThreadsExcludeEachOtherEvenThroughOneObject) {
  test::TempDir dir;
  const fs::path log = dir / "log";
  NamedMutex shared("muaddtofile", dir.Path());
  NamedMutex own("muaddtofile", dir.Path());
  int r1 = -1, r2 = -1, r3 = -1;
  std::thread a([&] { r1 = AppendInterval(shared, log, 'a'); });
  std::thread b([&] { r2 = AppendInterval(shared, log, 'b'); });
  std::thread c([&] { r3 = AppendInterval(own, log, 'c'); });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(r1 + r2 + r3, 0);
  ExpectNoOverlap(test::ReadAll(log), 60);
}

TEST(NamedMutex, KilledHolderReleasesIt) {
  test::TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = Fork([&] {
    NamedMutex m("qnkql616956", dir.Path());
    if (!m.Lock()) return 1;
    char c = 1;
    if (write(ready[1], &c, 1) != 1) return 2;
    pause();
    return 0;
  });
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  NamedMutex m("qnkql616956", dir.Path());
  EXPECT_FALSE(m.TryLock(0ms));
  EXPECT_EQ(m.Error(), std::errc::timed_out);
  kill(holder, SIGKILL);
  EXPECT_EQ(ExitCode(holder), 128 + SIGKILL);
  EXPECT_TRUE(m.TryLock(10s));
  m.Unlock();
}

TEST(NamedMutex, TimedWaitTimesOutThenSucceedsOnceReleased) {
  test::TempDir dir;
  NamedMutex holder("mutexupdev", dir.Path());
  NamedMutex waiter("mutexupdev", dir.Path());
  ASSERT_TRUE(holder.Lock());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter.TryLock(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
  EXPECT_EQ(waiter.Error(), std::errc::timed_out);

  std::thread release([&] {
    std::this_thread::sleep_for(30ms);
    holder.Unlock();
  });
  EXPECT_TRUE(waiter.TryLock(10s));
  release.join();
  waiter.Unlock();
  EXPECT_TRUE(holder.TryLock(0ms));
  holder.Unlock();
}

TEST(NamedMutex, CreatesTheLockFolderAndKeepsNamesApart) {
  test::TempDir dir;
  const fs::path folder = dir / "root/locks";
  NamedMutex plain("a_b", folder), odd("a/b", folder), hidden("..", folder);
  EXPECT_EQ(plain.File().parent_path(), folder);
  EXPECT_EQ(odd.File().parent_path(), folder);
  EXPECT_EQ(hidden.File().parent_path(), folder);
  EXPECT_NE(plain.File(), odd.File());
  ASSERT_TRUE(plain.Lock());
  EXPECT_TRUE(odd.TryLock(0ms));  // other names are other locks
  EXPECT_TRUE(hidden.TryLock(0ms));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
}

TEST(NamedMutex, LockFolderComesFromTheEnvironment) {
  test::InstallRoot root;  // exports VOCALON_LOCK_DIR
  EXPECT_EQ(LockFolder(), root.LockDir());
  NamedMutex m("mutexvllaun");
  EXPECT_EQ(m.File().parent_path(), root.LockDir());
}

TEST(NamedMutex, UnusableFolderIsAnErrorNotAHang) {
  test::TempDir dir;
  ASSERT_FALSE(WriteExchangeFile(dir / "file", "x"));
  NamedMutex m("x", dir / "file");  // a file where the folder should be
  EXPECT_FALSE(m.Lock());
  EXPECT_TRUE(m.Error());
  EXPECT_FALSE(m.TryLock(10ms));
}

}  // namespace
}  // namespace vl
