// The command-file handler on real files in a service folder: what each order loads into its
// target, which files it refuses, which it deletes; and the search window on a manual clock.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/CommandFiles.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kQbx = "KORVID_QB1X0001";
constexpr const char* kQms = "KORVID_QM000001";
constexpr const char* kQ7y = "KORVID_Q7YK0001";

// The targets a form would give: a thread per serial in `threads`, Q7Y devices in `q7y`.
class CommandFiles : public ::testing::Test {
 protected:
  CommandFiles() {
    fs::create_directories(folder_);
    targets_.configurable = [this](const std::string& serial, const std::function<void(ConfigRequests&)>& load) {
      auto it = threads_.find(serial);
      if (it == threads_.end()) return false;
      load(it->second);
      return true;
    };
    targets_.q7y = [this](const std::string& serial, char command, std::span<const std::uint8_t> block) {
      if (serial != kQ7y) return false;
      q7yOrders_.emplace_back(command, Bytes(block.begin(), block.end()));
      return true;
    };
    targets_.search = [this] { ++searches_; };
  }

  CommandFileHandler Handler() {
    return CommandFileHandler(folder_, targets_, [this](std::string_view who, std::string_view m) {
      std::lock_guard lock(logMutex_);
      log_.push_back(std::string(who) + " - " + std::string(m));
    });
  }
  void Write(const std::string& name, const Bytes& content) {
    ASSERT_FALSE(WriteExchangeFile(folder_ / name, std::span(content)));
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }
  std::string LastLog() {
    std::lock_guard lock(logMutex_);
    return log_.empty() ? std::string() : log_.back();
  }
  std::size_t LogSize() {
    std::lock_guard lock(logMutex_);
    return log_.size();
  }

  InstallRoot root_;
  fs::path folder_ = root_.ServiceDir();
  CommandTargets targets_;
  std::map<std::string, ConfigRequests> threads_;
  std::vector<std::pair<char, Bytes>> q7yOrders_;
  int searches_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

Bytes Block(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

TEST_F(CommandFiles, AWriteOfTheTargetsSizeIsLoadedAndAReadSetsOnlyItsFlag) {
  threads_[kQbx];
  threads_[kQms];
  auto handler = Handler();
  Write("stoprec" + std::string(kQbx), Block(49, 0x31));
  Write("stoprec" + std::string(kQms), Block(254, 0x32));
  handler.Handle(handler.Scan());
  EXPECT_FALSE(Exists("stoprec" + std::string(kQbx)));
  auto qbx = threads_[kQbx].Take();
  ASSERT_TRUE(qbx);
  EXPECT_TRUE(qbx->write);
  EXPECT_FALSE(qbx->read);
  Bytes expected = Block(49, 0x31);
  expected.push_back(0);  // the rest of PendingCommand stays as it was
  EXPECT_EQ(Bytes(qbx->block.begin(), qbx->block.begin() + 50), expected);
  auto qms = threads_[kQms].Take();
  ASSERT_TRUE(qms);
  EXPECT_EQ(Bytes(qms->block.begin(), qms->block.end()), Block(254, 0x32));

  // A read keeps the block a later write would replace.
  threads_[kQbx].RequestWrite(Block(49, 0x33));
  Write("stoprer" + std::string(kQbx), Block(15, '0'));
  handler.Handle({"stoprer" + std::string(kQbx)});
  auto both = threads_[kQbx].Take();
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->write && both->read);
  EXPECT_EQ(both->block[0], 0x33);
  EXPECT_FALSE(threads_[kQbx].Pending());
}

// Files that set nothing, each with the line the log gets; all of them are deleted.
TEST_F(CommandFiles, RefusedOrdersSetNothingAndAreLoggedAndDeleted) {
  threads_[kQbx];
  threads_[kQms];
  auto handler = Handler();
  struct Case {
    std::string name;
    std::optional<Bytes> content;  // none: the file is gone when its notice is handled
    const char* logged;
  };
  const Case cases[] = {
      {"stoprec" + std::string(kQbx), Block(48, 1), "размер 48 байт, ожидается 49"},
      {"stoprec" + std::string(kQbx), Block(50, 1), "размер 50 байт, ожидается 49"},
      {"stoprec" + std::string(kQms), Block(49, 1), "размер 49 байт, ожидается 254"},
      {"stoprec" + std::string(kQbx), std::nullopt, "файла уже нет"},
      {"stoprer" + std::string(kQbx), std::nullopt, "файла уже нет"},
      {"stoprea" + std::string(kQbx), Block(1, 1), "неизвестная команда"},
      {"stoprecKORVID_QZ100001", Block(49, 1), "неизвестное семейство устройства"},
      {"stoprecKORVID_QB1X0002", Block(49, 1), "нет работающего потока устройства"},
      {"stoprecKORVID_Q7YK0002", Block(53, 1), "устройство Q7Y не найдено"},
  };
  for (const auto& c : cases) {
    if (c.content) Write(c.name, *c.content);
    const std::size_t before = LogSize();
    handler.Handle({c.name});
    EXPECT_EQ(LogSize(), before + 1) << c.name;
    EXPECT_NE(LastLog().find(c.logged), std::string::npos) << LastLog();
    EXPECT_FALSE(Exists(c.name)) << c.name;
  }
  EXPECT_FALSE(threads_[kQbx].Pending());
  EXPECT_FALSE(threads_[kQms].Pending());
  EXPECT_TRUE(q7yOrders_.empty());
}

// VLHttp may drop the next order for a device while the last one is being handled: the new file
// is not deleted with the old one, and its own turn loads its block.
TEST_F(CommandFiles, AnOrderArrivingWhileTheLastIsHandledIsKept) {
  const std::string name = "stoprec" + std::string(kQbx);
  ConfigRequests requests;
  int loads = 0;
  targets_.configurable = [&](const std::string&, const std::function<void(ConfigRequests&)>& load) {
    load(requests);
    if (++loads == 1) Write(name, Block(49, 0x22));
    return true;
  };
  auto handler = Handler();
  Write(name, Block(49, 0x11));
  handler.Handle({name});
  ASSERT_TRUE(Exists(name));
  EXPECT_EQ(requests.Take()->block[0], 0x11);
  handler.Handle({name});
  EXPECT_FALSE(Exists(name));
  EXPECT_EQ(requests.Take()->block[0], 0x22);
  EXPECT_EQ(LogSize(), 0u);
  EXPECT_EQ(handler.Scan(), std::vector<std::string>{});
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

TEST_F(CommandFiles, OtherNamesAreLeftAloneAndQ7yOrdersReachThePacketCapture) {
  auto handler = Handler();
  for (const std::string name : {"stoprecKORVID_QB1X000", "stoprecKORVID_QB1X00011", "dchKORVID_QB1X00015"})
    Write(name, Block(49, 1));
  handler.Handle({"stoprecKORVID_QB1X000", "stoprecKORVID_QB1X00011", "dchKORVID_QB1X00015"});
  EXPECT_EQ(LogSize(), 0u);
  EXPECT_TRUE(Exists("stoprecKORVID_QB1X000"));
  EXPECT_TRUE(Exists("stoprecKORVID_QB1X00011"));
  EXPECT_EQ(handler.Scan(), std::vector<std::string>{});

  Bytes q7y = Block(53, 7);
  q7y[51] = 9;
  Write("stoprec" + std::string(kQ7y), q7y);
  Write("stoprer" + std::string(kQ7y), Block(15, '0'));
  Write("stoprea" + std::string(names::kSearchSerial), Block(1, 1));
  handler.Handle(handler.Scan());
  ASSERT_EQ(q7yOrders_.size(), 2u);
  EXPECT_EQ(q7yOrders_[0], std::make_pair('c', Bytes(q7y.begin(), q7y.begin() + 52)));
  EXPECT_EQ(q7yOrders_[1], std::make_pair('r', Bytes()));
  EXPECT_EQ(searches_, 1);
  EXPECT_EQ(handler.Scan(), std::vector<std::string>{});
}

// Orders that queued up while the device lock was held are handled together once it is free:
// a capture thread, which takes its requests under that lock, finds both at once.
TEST_F(CommandFiles, OrdersQueuedBehindTheDeviceLockReachTheThreadTogether) {
  ConfigRequests& requests = threads_[kQbx];
  std::mutex takenMutex;
  std::vector<ConfigRequest> taken;
  std::atomic<bool> stop{false};
  std::thread thread([&] {
    NamedMutex lock(names::kDeviceLock);
    while (!stop) {
      if (!requests.Pending()) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      NamedMutexGuard hold(lock);
      if (auto r = requests.Take()) {
        std::lock_guard l(takenMutex);
        taken.push_back(*r);
      }
    }
  });
  QMSWriteThread watcher(folder_, targets_, {});
  watcher.Resume();
  {
    NamedMutex lock(names::kDeviceLock);
    NamedMutexGuard hold(lock);
    Write("stoprec" + std::string(kQbx), Block(49, 5));
    Write("stoprer" + std::string(kQbx), Block(15, '0'));
  }
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard l(takenMutex);
    return !taken.empty();
  }));
  EXPECT_TRUE(WaitUntil([&] { return !Exists("stoprer" + std::string(kQbx)); }));
  stop = true;
  thread.join();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken[0].write && taken[0].read);
  EXPECT_EQ(taken[0].block[0], 5);
}

TEST(SearchWindow, StaysOpen15SecondsAfterTheLastOrder) {
  ManualClock clock;
  SearchWindow search;
  EXPECT_FALSE(search.Active(clock));
  search.Open(clock);
  clock.Advance(14999ms);
  EXPECT_TRUE(search.Active(clock));
  search.Open(clock);  // a later order moves the end
  clock.Advance(14999ms);
  EXPECT_TRUE(search.Active(clock));
  clock.Advance(1ms);
  EXPECT_FALSE(search.Active(clock));
}

}  // namespace
}  // namespace vl::test
