// Capture files in place of the network, and a live capture across a veth pair in a network
// namespace of the test's own (root only; skipped with the reason elsewhere).
#include "common/platform/PacketCapture.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/NetFrames.h"
#include "tests/support/RoadTools.h"
#include "tests/support/TempDir.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

FrameBytes Marked(int i) {
  Station a{{0x02, 0x4B, 0x56, 0x51, 0, 1}, {10, 9, 0, 1}, 5000}, b{{0x02, 0, 0, 0, 0, 2}, {10, 9, 0, 2}, 5001};
  return UdpFrame(a, b, ToBytes("vocalon-capture-test " + std::to_string(i)));
}

class PacketCaptureTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(kPcapFilesVariable);
    unsetenv(kPcapOutVariable);
  }
  TempDir dir_;
};

TEST_F(PacketCaptureTest, CaptureFilesAreReadOnceToTheirEndAndAMissingOneSaysWhy) {
  WriteCaptureFile(dir_ / "a.pcap", {Marked(1), Marked(2), Marked(3)});
  setenv(kPcapFilesVariable, ((dir_ / "missing.pcap").string() + ":" + (dir_ / "a.pcap").string()).c_str(), 1);
  std::string error;
  auto sources = ListCaptureSources(error);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_TRUE(sources[0].file && sources[1].file);

  EXPECT_EQ(PacketCapture::Open(sources[0], error), nullptr);
  EXPECT_FALSE(error.empty());
  auto capture = PacketCapture::Open(sources[1], error);
  ASSERT_TRUE(capture) << error;
  std::vector<FrameBytes> seen;
  std::stop_source stop;
  auto end = capture->Run(stop.get_token(), [&](std::span<const std::uint8_t> f) { seen.emplace_back(f.begin(), f.end()); },
                          error);
  EXPECT_EQ(end, PacketCapture::End::FileEnd);
  EXPECT_EQ(seen, (std::vector<FrameBytes>{Marked(1), Marked(2), Marked(3)}));
  EXPECT_TRUE(capture->Inject(Marked(4)));  // a file sends nothing
}

// What is sent through capture files goes to one sink, in the order sent, readable at once; a
// source opened later appends to it.
TEST_F(PacketCaptureTest, FramesSentThroughCaptureFilesGoToTheSinkInTheirOrder) {
  WriteCaptureFile(dir_ / "a.pcap", {});
  WriteCaptureFile(dir_ / "b.pcap", {});
  const auto sink = dir_ / "sent.pcap";
  setenv(kPcapOutVariable, sink.c_str(), 1);
  std::string error;
  auto a = PacketCapture::Open({(dir_ / "a.pcap").string(), true}, error);
  auto b = PacketCapture::Open({(dir_ / "b.pcap").string(), true}, error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_FALSE(a->Inject(Marked(1)));
  EXPECT_FALSE(b->Inject(Marked(2)));
  EXPECT_FALSE(a->Inject(Marked(3)));
  EXPECT_EQ(ReadCaptureFile(sink), (std::vector<FrameBytes>{Marked(1), Marked(2), Marked(3)}));
  a.reset();
  b.reset();
  auto later = PacketCapture::Open({(dir_ / "a.pcap").string(), true}, error);
  ASSERT_TRUE(later) << error;
  EXPECT_FALSE(later->Inject(Marked(4)));
  EXPECT_EQ(ReadCaptureFile(sink), (std::vector<FrameBytes>{Marked(1), Marked(2), Marked(3), Marked(4)}));
}

void CaptureAcrossVeth() {
  unsetenv(kPcapFilesVariable);
  std::string error;
  auto sources = ListCaptureSources(error);
  std::vector<std::string> names;
  for (const auto& s : sources) names.push_back(s.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "vlcap0"), names.end()) << error;
  EXPECT_NE(std::find(names.begin(), names.end(), "vlcap1"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "any"), names.end());

  auto sender = PacketCapture::Open({"vlcap0", false}, error);
  ASSERT_TRUE(sender) << error;
  auto receiver = PacketCapture::Open({"vlcap1", false}, error);
  ASSERT_TRUE(receiver) << error;
  std::atomic<int> seen{0};
  std::stop_source stop;
  PacketCapture::End end = PacketCapture::End::Failed;
  std::thread reader([&] {
    std::string e;
    end = receiver->Run(
        stop.get_token(),
        [&](std::span<const std::uint8_t> f) {
          for (int i = 0; i < 5; ++i)
            if (FrameBytes(f.begin(), f.end()) == Marked(i)) ++seen;
        },
        e);
  });
  // The sender captures too, as every interface of the service does: its sends come from another
  // thread while it reads.
  std::thread senderReader([&] {
    std::string e;
    sender->Run(stop.get_token(), [](std::span<const std::uint8_t>) {}, e);
  });
  // The receiver may open after the first frames left: send until all five kinds arrived once.
  EXPECT_TRUE(WaitUntil([&] {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(sender->Inject(Marked(i)));
    return seen.load() >= 5;
  }, 30s));
  stop.request_stop();
  reader.join();
  senderReader.join();
  EXPECT_EQ(end, PacketCapture::End::Stopped);
}

TEST_F(PacketCaptureTest, FramesSentOnOneEndOfAVethPairAreCapturedOnTheOther) {
  // The namespace is this thread's alone (and the threads and programs it starts): the rest of
  // the test program keeps the machine's network, and the pair goes with the thread.
  std::string skip;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      skip = std::string("no network namespace can be made here (root is needed): ") + std::strerror(errno);
      return;
    }
    if (std::system("ip link add vlcap0 type veth peer name vlcap1 && ip link set vlcap0 up && ip link set vlcap1 up") != 0) {
      skip = "no veth pair can be made in the namespace (iproute2 and veth support are needed)";
      return;
    }
    CaptureAcrossVeth();
  }).join();
  if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace
}  // namespace vl::test
