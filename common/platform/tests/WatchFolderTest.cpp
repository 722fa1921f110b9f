#include "common/platform/WatchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vl {

void PrintTo(const WatchRecord& r, std::ostream* os) {
  *os << '{' << static_cast<int>(r.action) << ", \"" << r.name << "\"}";
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using A = WatchAction;

constexpr unsigned kAll = WatchFilter::FileName | WatchFilter::DirName | WatchFilter::LastWrite;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "watchfolder-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }
  std::string Str() const { return path_.string(); }

 private:
  fs::path path_;
};

void Write(const std::string& path, const std::string& bytes = "x") {
  std::ofstream(path, std::ios::binary) << bytes;
}

void Move(const std::string& from, const std::string& to) { ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from; }

// How exchange files are written: under a '.' name in the same folder, then renamed into place.
void WriteExchange(const std::string& folder, const std::string& name) {
  Write(folder + "/." + name, "payload");
  Move(folder + "/." + name, folder + "/" + name);
}

// Up to n records; stops early, with a failure, when none comes within a generous bound.
std::vector<WatchRecord> Collect(WatchFolder& w, std::size_t n) {
  std::vector<WatchRecord> out;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  WatchRecord r;
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const WatchStatus st = w.Next(r, std::max(left, 0ms));
    if (st != WatchStatus::Record) {
      ADD_FAILURE() << "status " << static_cast<int>(st) << " after " << out.size() << " of " << n << " records";
      break;
    }
    out.push_back(r);
  }
  return out;
}

void ExpectQuiet(WatchFolder& w) {
  WatchRecord r;
  const WatchStatus st = w.Next(r, 300ms);
  EXPECT_EQ(st, WatchStatus::Timeout) << "unexpected record " << testing::PrintToString(r);
}

TEST(WatchFolder, RenameBurstGivesOrderedPairsAcrossReads) {
  TempDir dir;
  constexpr int kFiles = 1000;
  char name[64];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "old-name-of-file-%04d", i);
    Write(dir / name);
  }
  WatchFolder w(dir.Str(), WatchFilter::FileName);
  ASSERT_FALSE(w.Error());
  // All renames queue up before the first read. Each event takes 48 bytes with these names,
  // so a read ends after the first half of a rename and its second half comes in the next one.
  std::vector<WatchRecord> expected;
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "old-name-of-file-%04d", i);
    const std::string from = name;
    std::snprintf(name, sizeof name, "new-name-of-file-%04d", i);
    Move(dir / from, dir / name);
    expected.push_back({A::RenamedOldName, from});
    expected.push_back({A::RenamedNewName, name});
  }
  EXPECT_EQ(Collect(w, expected.size()), expected);
  ExpectQuiet(w);
}

TEST(WatchFolder, ExchangeFilesArriveAsAddedThenModified) {
  TempDir dir;
  constexpr int kFiles = 1000;
  WatchFolder w(dir.Str(), WatchFilter::FileName | WatchFilter::LastWrite);
  std::thread writer([&] {
    for (int i = 0; i < kFiles; ++i) WriteExchange(dir.Str(), "x" + std::to_string(i));
  });
  const auto got = Collect(w, 2 * kFiles);
  writer.join();
  std::vector<WatchRecord> expected;
  for (int i = 0; i < kFiles; ++i) {
    expected.push_back({A::Added, "x" + std::to_string(i)});
    expected.push_back({A::Modified, "x" + std::to_string(i)});
  }
  EXPECT_EQ(got, expected);
  ExpectQuiet(w);
}

TEST(WatchFolder, FiltersSelectWhatIsReported) {
  struct Case {
    unsigned filters;
    std::vector<WatchRecord> expected;
  } cases[] = {
      {WatchFilter::FileName, {{A::Added, "f"}, {A::RenamedOldName, "f"}, {A::RenamedNewName, "g"}, {A::Removed, "g"}}},
      {WatchFilter::DirName, {{A::Added, "d"}, {A::RenamedOldName, "d"}, {A::RenamedNewName, "e"}, {A::Removed, "e"}}},
      {WatchFilter::LastWrite, {{A::Modified, "f"}}},
      {kAll,
       {{A::Added, "d"},
        {A::Added, "f"},
        {A::Modified, "f"},
        {A::RenamedOldName, "f"},
        {A::RenamedNewName, "g"},
        {A::RenamedOldName, "d"},
        {A::RenamedNewName, "e"},
        {A::Removed, "e"},
        {A::Removed, "g"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters);
    TempDir dir;
    WatchFolder w(dir.Str(), c.filters);
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0700), 0);
    Write(dir / "f");
    Move(dir / "f", dir / "g");
    Move(dir / "d", dir / "e");
    ASSERT_EQ(rmdir((dir / "e").c_str()), 0);
    ASSERT_EQ(unlink((dir / "g").c_str()), 0);
    Write(dir / ".hidden");
    Move(dir / ".hidden", dir / ".other");
    ASSERT_EQ(unlink((dir / ".other").c_str()), 0);
    EXPECT_EQ(Collect(w, c.expected.size()), c.expected);
    ExpectQuiet(w);
  }
}

TEST(WatchFolder, MovesInAndOutOfTheFolder) {
  TempDir top;
  const std::string in = top / "watched", out = top / "outside";
  ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  WatchFolder w(in, kAll);

  Write(out + "/a");
  Move(out + "/a", in + "/a");  // moved in: arrives complete
  Write(in + "/b");
  Move(in + "/b", out + "/b");  // moved out
  Move(in + "/a", in + "/.a");  // hidden away
  Move(in + "/.a", out + "/.a");
  ASSERT_EQ(mkdir((out + "/d").c_str(), 0700), 0);
  Move(out + "/d", in + "/d");
  Move(in + "/d", in + "/e");
  Move(in + "/e", out + "/e");
  WriteExchange(in, "last");

  const std::vector<WatchRecord> expected = {
      {A::Added, "a"},          {A::Modified, "a"},        {A::Added, "b"},    {A::Modified, "b"},
      {A::Removed, "b"},        {A::Removed, "a"},         {A::Added, "d"},    {A::RenamedOldName, "d"},
      {A::RenamedNewName, "e"}, {A::Removed, "e"},         {A::Added, "last"}, {A::Modified, "last"},
  };
  EXPECT_EQ(Collect(w, expected.size()), expected);
  ExpectQuiet(w);
}

TEST(WatchFolder, SubfoldersAreWatchedAsTheyAppear) {
  TempDir dir;
  const unsigned names = WatchFilter::FileName | WatchFilter::DirName;
  WatchFolder tree(dir.Str(), names, {.subfolders = true});
  WatchFolder flat(dir.Str(), names);

  // Made before either watch reads anything: the tree watch finds them by scanning.
  ASSERT_EQ(mkdir((dir / "a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "a/b").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "a/.h").c_str(), 0700), 0);
  Write(dir / "a/.h/f");
  WriteExchange(dir / "a/b", "f");
  EXPECT_EQ(Collect(tree, 3), (std::vector<WatchRecord>{{A::Added, "a"}, {A::Added, "a/b"}, {A::Added, "a/b/f"}}));

  Move(dir / "a", dir / "z");
  WriteExchange(dir / "z/b", "g");
  Move(dir / "z/.h", dir / "z/h");  // a hidden folder renamed into place arrives with what it holds
  Write(dir / "top");
  EXPECT_EQ(Collect(tree, 6), (std::vector<WatchRecord>{{A::RenamedOldName, "a"},
                                                       {A::RenamedNewName, "z"},
                                                       {A::Added, "z/b/g"},
                                                       {A::Added, "z/h"},
                                                       {A::Added, "z/h/f"},
                                                       {A::Added, "top"}}));
  EXPECT_EQ(Collect(flat, 4), (std::vector<WatchRecord>{{A::Added, "a"},
                                                       {A::RenamedOldName, "a"},
                                                       {A::RenamedNewName, "z"},
                                                       {A::Added, "top"}}));
  ExpectQuiet(flat);

  // Folders made while the watch reads: each name is reported once, a folder before its content.
  constexpr int kTrees = 20;
  std::thread maker([&] {
    for (int i = 0; i < kTrees; ++i) {
      const std::string t = dir / ("t" + std::to_string(i));
      mkdir(t.c_str(), 0700);
      mkdir((t + "/u").c_str(), 0700);
      WriteExchange(t + "/u", "f");
    }
  });
  const auto got = Collect(tree, 3 * kTrees);
  maker.join();
  std::map<std::string, int> position;
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].action, A::Added) << got[k].name;
    EXPECT_TRUE(position.emplace(got[k].name, k).second) << "twice: " << got[k].name;
  }
  for (int i = 0; i < kTrees; ++i) {
    const std::string t = "t" + std::to_string(i);
    ASSERT_TRUE(position.count(t) && position.count(t + "/u") && position.count(t + "/u/f")) << t;
    EXPECT_LT(position[t], position[t + "/u"]);
    EXPECT_LT(position[t + "/u"], position[t + "/u/f"]);
  }
  ExpectQuiet(tree);
}

TEST(WatchFolder, EveryWriteReportsWritesToAFileKeptOpen) {
  TempDir dir;
  WatchFolder every(dir.Str(), WatchFilter::LastWrite, {.everyWrite = true});
  WatchFolder onClose(dir.Str(), WatchFilter::LastWrite);
  const int fd = open((dir / "rec").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(write(fd, "abc", 3), 3);
    EXPECT_EQ(Collect(every, 1), (std::vector<WatchRecord>{{A::Modified, "rec"}}));
  }
  ExpectQuiet(onClose);
  close(fd);
  EXPECT_EQ(Collect(onClose, 1), (std::vector<WatchRecord>{{A::Modified, "rec"}}));
  ExpectQuiet(every);
}

TEST(WatchFolder, PollingSeesChangesByScanning) {
  TempDir dir;
  WatchFolder w(dir.Str(), kAll, {.subfolders = true, .pollInterval = 20ms});
  ASSERT_FALSE(w.Error());

  WriteExchange(dir.Str(), "x");
  EXPECT_EQ(Collect(w, 2), (std::vector<WatchRecord>{{A::Added, "x"}, {A::Modified, "x"}}));
  std::ofstream(dir / "x", std::ios::binary | std::ios::app) << "more";
  EXPECT_EQ(Collect(w, 1), (std::vector<WatchRecord>{{A::Modified, "x"}}));
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0700), 0);
  EXPECT_EQ(Collect(w, 1), (std::vector<WatchRecord>{{A::Added, "d"}}));
  Move(dir / "x", dir / "d/x");
  EXPECT_EQ(Collect(w, 3), (std::vector<WatchRecord>{{A::Removed, "x"}, {A::Added, "d/x"}, {A::Modified, "d/x"}}));
  fs::remove_all(dir / "d");
  EXPECT_EQ(Collect(w, 2), (std::vector<WatchRecord>{{A::Removed, "d/x"}, {A::Removed, "d"}}));
  ExpectQuiet(w);
}

TEST(WatchFolder, OverflowCallsRescanAndTheWatchGoesOn) {
  long limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 1000000) GTEST_SKIP() << "inotify queue limit " << limit;

  TempDir dir;
  WatchFolder w(dir.Str(), WatchFilter::LastWrite, {.everyWrite = true});
  // Alternating writes to two files are never merged by the kernel; nobody reads meanwhile.
  const int a = open((dir / "a").c_str(), O_CREAT | O_WRONLY, 0600);
  const int b = open((dir / "b").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  for (long i = 0; i < limit / 2 + 100; ++i) {
    ASSERT_EQ(write(a, "1", 1), 1);
    ASSERT_EQ(write(b, "2", 1), 1);
  }
  close(a);
  close(b);

  std::atomic<bool> rescanned{false}, sawAfter{false};
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, 60s, [&] { return done; })) w.Stop();
  });
  const std::error_code ec = w.Run(
      [&](const WatchRecord& r) {
        if (r.name == "after") {
          sawAfter = true;
          w.Stop();
        }
      },
      [&] {
        rescanned = true;
        WriteExchange(dir.Str(), "after");
      });
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
  EXPECT_FALSE(ec);
  EXPECT_TRUE(rescanned);
  EXPECT_TRUE(sawAfter);
}

TEST(WatchFolder, StopWakesABlockedWatcher) {
  TempDir dir;
  WatchFolder w(dir.Str(), kAll, {.subfolders = true});
  auto run = std::async(std::launch::async, [&] { return w.Run([](const WatchRecord&) {}); });
  std::this_thread::sleep_for(50ms);  // let it block; the test holds either way
  w.Stop();
  ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  WatchRecord r;
  EXPECT_EQ(w.Next(r, 0ms), WatchStatus::Stopped);

  WatchFolder early(dir.Str(), kAll, {.pollInterval = 1h});
  early.Stop();
  EXPECT_FALSE(early.Run([](const WatchRecord&) {}));
}

TEST(WatchFolder, VanishedFolderEndsTheWatchWithAnError) {
  for (const auto interval : {0ms, 20ms}) {
    SCOPED_TRACE(interval.count());
    TempDir top;
    const std::string in = top / "watched";
    ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    WatchFolder w(in, WatchFilter::FileName, {.pollInterval = interval});
    std::vector<WatchRecord> seen;
    auto run = std::async(std::launch::async, [&] { return w.Run([&](const WatchRecord& r) { seen.push_back(r); }); });
    Write(in + "/f");
    ASSERT_EQ(unlink((in + "/f").c_str()), 0);
    ASSERT_EQ(rmdir(in.c_str()), 0);
    if (run.wait_for(30s) != std::future_status::ready) {
      w.Stop();
      FAIL() << "the watch did not notice its folder vanish";
    }
    EXPECT_EQ(run.get(), std::errc::no_such_file_or_directory);
    if (interval == 0ms) {
      EXPECT_EQ(seen, (std::vector<WatchRecord>{{A::Added, "f"}, {A::Removed, "f"}}));
    }
  }

  TempDir top;
  WatchFolder missing(top / "none", kAll);
  EXPECT_EQ(missing.Error(), std::errc::no_such_file_or_directory);
  WatchRecord r;
  EXPECT_EQ(missing.Next(r, 0ms), WatchStatus::Failed);
}

}  // namespace
}  // namespace vl
