// Downloads against a loopback stand-in that answers the request with chosen bytes, stalls
// or closes; the target file changes only for a whole WAV file.
#include "console/core/RecordingTransfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/WavHeader.h"
#include "common/platform/Socket.h"
#include "console/core/RecordRequests.h"
#include "tests/support/TempDir.h"

namespace vl::console {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Stored(std::uint32_t audio) {
  auto header = BuildPcmHeader(audio);
  std::string s(header.begin(), header.end());
  for (std::uint32_t i = 0; i < audio; ++i) s += static_cast<char>(i * 13);
  return s + "I" + std::string(199, ' ');
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Serves one connection: reads the 162-byte request, sends `reply`, then holds the
// connection open for `hold` before closing.
class OneReply {
 public:
  OneReply(std::string reply, std::chrono::milliseconds hold) {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this, reply = std::move(reply), hold] {
      TcpStream client;
      if (listener_.Accept(client)) return;
      request_.resize(162);
      if (client.ReadExact(request_.data(), request_.size())) return;
      (void)client.SendAll(reply);
      std::this_thread::sleep_for(hold);
    });
  }
  ~OneReply() {
    listener_.Interrupt();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.Port(); }
  std::string request_;

 private:
  TcpListener listener_;
  std::thread thread_;
};

RecordRow Row() {
  RecordRow r;
  r.Line = "K1";
  r.Date = "15.03.2024";
  r.Time = "10:00:00";
  r.Number = "5551234";
  r.CallerId = "777";
  return r;
}

TransferOptions Options(std::uint16_t port) {
  TransferOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  o.inactivity = 400ms;
  return o;
}

TEST(RecordingTransfer, RepliesEndAsTheirCheckSays) {
  const std::string good = Stored(300000);
  struct Case {
    const char* name;
    std::string reply;
    TransferResult result;
  } cases[] = {
      {"whole file", good, TransferResult::Ok},
      {"nothing", "", TransferResult::Empty},
      {"text", "the recording cannot be opened", TransferResult::NotWave},
      {"cut in its data", good.substr(0, 5000), TransferResult::Truncated},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path target = dir / "rec.wav";
    std::ofstream(target) << "before";
    OneReply server(c.reply, 0ms);
    EXPECT_EQ(DownloadRecording(Row(), target, Options(server.Port())), c.result) << c.name;
    EXPECT_EQ(ReadAll(target), c.result == TransferResult::Ok ? good : "before") << c.name;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"rec.wav"}) << c.name;  // no temporary left
    EXPECT_EQ(server.request_, BuildGetRecordingRequest(Row())) << c.name;
  }
}

TEST(RecordingTransfer, AServerThatStopsSendingIsGivenUp) {
  test::TempDir dir;
  OneReply server(Stored(100000).substr(0, 3000), 1500ms);
  auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(DownloadRecording(Row(), dir / "rec.wav", Options(server.Port())), TransferResult::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(RecordingTransfer, CancelEndsAWaitingDownload) {
  test::TempDir dir;
  OneReply server(Stored(100000).substr(0, 3000), 1500ms);
  std::atomic<bool> cancel{false};
  TransferOptions o = Options(server.Port());
  o.inactivity = 60s;
  o.cancel = &cancel;
  std::uint64_t seen = 0;
  o.progress = [&](std::uint64_t bytes) {
    seen = bytes;
    cancel = true;
  };
  EXPECT_EQ(DownloadRecording(Row(), dir / "rec.wav", o), TransferResult::Cancelled);
  EXPECT_EQ(seen, 3000u);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(RecordingTransfer, NoServerIsAConnectFailure) {
  test::TempDir dir;
  std::uint16_t port;
  {
    TcpListener l;
    l.Listen("127.0.0.1", 0);
    port = l.Port();
  }
  EXPECT_EQ(DownloadRecording(Row(), dir / "rec.wav", Options(port)), TransferResult::ConnectFailed);
}

}  // namespace
}  // namespace vl::console
