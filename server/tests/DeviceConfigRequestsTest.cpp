// The device configuration requests against the real VLHttp, with a stand-in that plays the
// recording service's side of the command files: it takes each order from the service folder
// and, when told to, answers by writing the configuration file or flag a while later.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "server/DeviceConfigRequests.h"
#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string F(std::string_view text, std::size_t width) { return ConsoleFieldBytes(text, width); }

std::string Bytes(std::size_t n, int first) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
  return s;
}

// Plays VLService: every command file that appears is taken (read and deleted, as the service
// does); for each order the test's answer, if any, is written `delay` later as a whole file.
class ServiceStandIn {
 public:
  struct Answer {
    std::string file;     // in VLManager
    std::string content;
    std::chrono::milliseconds delay{0};
  };

  ServiceStandIn(const InstallRoot& root) : root_(root), thread_([this](std::stop_token stop) { Run(stop); }) {}

  void AnswerWith(std::optional<Answer> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // The orders taken so far: name and content.
  std::vector<std::pair<std::string, std::string>> Orders() {
    std::lock_guard lock(mutex_);
    return orders_;
  }
  std::optional<std::pair<std::string, std::string>> WaitForOrder(std::size_t index) {
    for (int i = 0; i < 1000; ++i) {
      if (auto o = Orders(); o.size() > index) return o[index];
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  void Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(root_.ServiceDir(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() != 22 || name[0] == '.') continue;
        std::string content = ReadAll(e.path());
        fs::remove(e.path(), ec);
        std::optional<Answer> answer;
        {
          std::lock_guard lock(mutex_);
          orders_.emplace_back(name, content);
          answer = answer_;
        }
        if (!answer) continue;
        std::this_thread::sleep_for(answer->delay);
        EXPECT_FALSE(WriteExchangeFile(root_.ManagerDir() / answer->file, answer->content));
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  const InstallRoot& root_;
  std::mutex mutex_;
  std::optional<Answer> answer_;
  std::vector<std::pair<std::string, std::string>> orders_;
  std::jthread thread_;
};

class DeviceConfig : public ::testing::Test {
 protected:
  void Start(std::map<std::string, std::string> env = {{"VOCALON_CONFIG_WAIT_MS", "1500"}}) {
    server_ = std::make_unique<RunningServer>(fixture, env);
    ASSERT_TRUE(server_->ready);
    console_ = std::make_unique<TestConsole>("127.0.0.2", server_->port, server_->pushPort);
    auto r = console_->Login("Administrator", fixture.adminPassword);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->result, "1");
  }
  // Sends a request and reads its raw answer of n bytes (nullopt when none came).
  std::optional<std::string> Ask(char letter, const std::string& fields, std::size_t n) {
    ConsoleConnection c = console_->Request(letter);
    c.Send(fields);
    return c.ReadBytes(n, 30s);
  }
  std::string Manager(const std::string& name) { return fixture.root.ReadFile("VLManager/" + name); }
  bool InManager(const std::string& name) { return fs::exists(fixture.root.ManagerDir() / name); }
  std::vector<std::string> ServiceFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fixture.root.ServiceDir())) names.push_back(e.path().filename().string());
    return names;
  }

  FixtureRoot fixture;
  std::unique_ptr<RunningServer> server_;
  std::unique_ptr<TestConsole> console_;
};

const std::string kWritten("\x01\x00", 2);
const std::string kRefused("\x00\x00", 2);

// Each family's write reaches the service as its command file, byte for byte, and a fresh
// configuration file (a flag for a Q7Y) makes it count as written.
TEST_F(DeviceConfig, WritesCommandFilesAndCountsFreshAnswers) {
  ServiceStandIn service(fixture.root);
  Start();
  const std::string program = Bytes(49, 0x30);
  const std::string block = Bytes(246, 0x05);
  struct Case {
    std::string serial, sent, command, answerFile;
  };
  const Case cases[] = {
      {"KORVID_QT4X0001", program, program, "KORVID_QT4X0001"},
      {"KORVID_QB1X0001", program, program, "KORVID_QB1X0001"},
      {"KORVID_QC1X0001", program, program, "KORVID_QC1X0001"},
      {"KORVID_QM000001", block, std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8) + block, "KORVID_QM000001"},
      {"KORVID_Q7YK0001", block, block.substr(0, 46) + std::string(7, '\0'), "writedone"},
  };
  std::size_t order = 0;
  for (const Case& c : cases) {
    service.AnswerWith(ServiceStandIn::Answer{c.answerFile, std::string(32, 'A'), 100ms});
    EXPECT_EQ(Ask('y', F(c.serial, 30) + c.sent, 2), kWritten) << c.serial;
    auto taken = service.WaitForOrder(order++);
    ASSERT_TRUE(taken) << c.serial;
    EXPECT_EQ(taken->first, "stoprec" + c.serial);
    EXPECT_EQ(taken->second, c.command) << c.serial;
  }
}

// No answer, or only files that were there before the order (an older configuration file, the
// flags of earlier orders): the write and the read fail, and every such file stays.
TEST_F(DeviceConfig, OlderFilesAreNoAnswer) {
  fixture.root.WriteFile("VLManager/writedone", "");
  fixture.root.WriteFile("VLManager/readdone", "");
  fixture.root.WriteFile("VLManager/KORVID_QT4X0001", std::string(32, '\x11'));
  fixture.root.WriteFile("VLManager/KORVID_Q7YK0001", std::string(46, '\x22'));
  ServiceStandIn service(fixture.root);
  Start();
  const std::string qmsBefore = Manager("KORVID_QM000001");
  EXPECT_EQ(Ask('y', F("KORVID_QT4X0001", 30) + Bytes(49, 1), 2), kRefused);
  EXPECT_EQ(Ask('y', F("KORVID_QM000001", 30) + Bytes(246, 1), 2), kRefused);
  EXPECT_EQ(Ask('y', F("KORVID_Q7YK0001", 30) + Bytes(246, 1), 2), kRefused);
  EXPECT_EQ(Ask('x', F("KORVID_QT4X0001", 30), 45), std::string(45, '\0'));
  EXPECT_EQ(Ask('x', F("KORVID_QM000001", 30), 45), std::string(45, '\0'));
  EXPECT_EQ(Ask('x', F("KORVID_Q7YK0001", 30), 45), std::string(45, '\0'));
  EXPECT_EQ(service.Orders().size(), 6u);
  EXPECT_TRUE(InManager("writedone"));
  EXPECT_TRUE(InManager("readdone"));
  EXPECT_EQ(Manager("KORVID_QT4X0001"), std::string(32, '\x11'));
  EXPECT_EQ(Manager("KORVID_QM000001"), qmsBefore);
}

// An answer that takes longer than the old fixed wait (a Q7Y's 6 s) still counts.
TEST_F(DeviceConfig, AnAnswerAfterSixSecondsCounts) {
  ServiceStandIn service(fixture.root);
  Start({});
  service.AnswerWith(ServiceStandIn::Answer{"KORVID_QM000001", Bytes(46, 0x40), 6000ms});
  EXPECT_EQ(Ask('y', F("KORVID_QM000001", 30) + Bytes(246, 1), 2), kWritten);
}

// The read reply carries the configuration without the device MAC, at the console's offsets.
TEST_F(DeviceConfig, ReadRepliesFromTheFreshFile) {
  ServiceStandIn service(fixture.root);
  Start();
  const std::string config = Bytes(32, 0x60);
  service.AnswerWith(ServiceStandIn::Answer{"KORVID_QT4X0001", config, 50ms});
  EXPECT_EQ(Ask('x', F("KORVID_QT4X0001", 30), 45), "\x01" + config.substr(6, 26) + std::string(18, '\0'));
  auto taken = service.WaitForOrder(0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, "stoprerKORVID_QT4X0001");
  EXPECT_EQ(taken->second.size(), 15u);

  const std::string qms = Bytes(254, 0x10);
  service.AnswerWith(ServiceStandIn::Answer{"KORVID_QM000001", qms, 50ms});
  EXPECT_EQ(Ask('x', F("KORVID_QM000001", 30), 45), std::string("QMS-\x00\x01", 6) + qms.substr(6, 39));

  // A short file: its bytes from 6 on, zeros after.
  const std::string shortQms = Bytes(20, 0x70);
  service.AnswerWith(ServiceStandIn::Answer{"KORVID_QM000001", shortQms, 50ms});
  EXPECT_EQ(Ask('x', F("KORVID_QM000001", 30), 45),
            std::string("QMS-\x00\x01", 6) + shortQms.substr(6) + std::string(25, '\0'));

  service.AnswerWith(ServiceStandIn::Answer{"KORVID_Q7YK0001", qms, 50ms});
  EXPECT_EQ(Ask('x', F("KORVID_Q7YK0001", 30), 45), std::string("QMS-\x00\x01", 6) + qms.substr(6, 39));
}

// QBX and QCX: the order goes out, the answer is 45 zeros at once (their answers reach the
// consoles by the details push), whatever configuration file is there.
TEST_F(DeviceConfig, QbxAndQcxReadAnswersZerosAtOnce) {
  ServiceStandIn service(fixture.root);
  Start({{"VOCALON_CONFIG_WAIT_MS", "60000"}});
  const auto start = std::chrono::steady_clock::now();
  for (const char* serial : {"KORVID_QB1X0001", "KORVID_QC1X0001"})
    EXPECT_EQ(Ask('x', F(serial, 30), 45), std::string(45, '\0')) << serial;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // not the 60 s wait
  ASSERT_TRUE(service.WaitForOrder(1));
  EXPECT_EQ(service.Orders()[0].first, "stoprerKORVID_QB1X0001");
  EXPECT_EQ(service.Orders()[1].first, "stoprerKORVID_QC1X0001");
}

// Serials that cannot name a file, and families without a configuration block: refused at once,
// no block read, no file written.
TEST_F(DeviceConfig, MalformedSerialsAndOtherFamiliesWriteNothing) {
  Start({{"VOCALON_CONFIG_WAIT_MS", "60000"}});
  for (const char* serial : {"KORVID_QT4X000", "../../etc/pass", "KORVID_QT4X/001", "KORVID_QZ400001"}) {
    EXPECT_EQ(Ask('y', F(serial, 30), 2), kRefused) << serial;
    if (std::string_view(serial) != "KORVID_QZ400001") {
      EXPECT_EQ(Ask('x', F(serial, 30), 45), std::string(45, '\0')) << serial;
    }
  }
  EXPECT_TRUE(ServiceFiles().empty());
}

// The search leaves its one-byte order for the service and answers nothing; twice, the same file.
TEST_F(DeviceConfig, SearchWritesItsOrder) {
  Start();
  for (int i = 0; i < 2; ++i) {
    ConsoleConnection c = console_->Request('3');
    EXPECT_TRUE(c.ClosedWithoutData());
    EXPECT_EQ(fixture.root.ReadFile("VLService/stopreaKORVID_Q7Y00000"), std::string(1, '\x01'));
  }
  EXPECT_EQ(ServiceFiles().size(), 1u);
}

TEST(ConfigReadReply, FamiliesWithoutReadBackGiveZeros) {
  std::vector<std::uint8_t> config(46, 0xAB);
  for (char family : {'B', 'C', 'Z'}) {
    auto reply = server::BuildConfigReadReply(family, config);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), 0), 45) << family;
  }
}

}  // namespace
}  // namespace vl::test
