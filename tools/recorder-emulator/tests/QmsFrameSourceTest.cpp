// The emulated QMS recorder: its frames with the delimiter after each, the answers it puts
// between two pieces of its stream, and its scenario text.
#include <gtest/gtest.h>

#include "tools/recorder-emulator/QmsFrameSource.h"

namespace vl::emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kDelimiter = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};
const Bytes kQmsQuery = {0, 1, 2, 3, 4, 5, 6, 7, 'Q', 'U', 'E', 'R', 'Y'};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Drain(StreamSource& source, std::size_t step) {
  Bytes out;
  for (std::size_t before = 1; before != out.size();) {
    before = out.size();
    EXPECT_TRUE(source.Produce(step, out));
  }
  return out;
}

// A query written in the middle of a frame is answered after that frame; the recorder then goes
// on and stays idle (and attached) once all has gone out.
TEST(QmsFrameSource, StreamsTheFramesAndAnswersBetweenThem) {
  const Bytes a(40, 0x11), b(35, 0x22);
  QmsFrameSource source({QmsFrameSource::Framed(a), QmsFrameSource::Framed(b), Bytes{0x0A, 0xFF, 0x0A, 0x41}});
  Bytes out;
  ASSERT_TRUE(source.Produce(10, out));
  source.HostWrote(kQmsQuery);
  out = Concat({out, Drain(source, 7)});
  Bytes answer = {'A', 'N', 'S'};
  const auto& config = source.Responder().Config();
  ASSERT_EQ(config.size(), 241u);
  answer.insert(answer.end(), config.begin(), config.end());
  EXPECT_EQ(out, Concat({a, kDelimiter, answer, b, kDelimiter, {0x0A, 0xFF, 0x0A, 0x41}}));
  Bytes more;
  EXPECT_TRUE(source.Produce(100, more));
  EXPECT_TRUE(more.empty());
}

TEST(QmsFrameSource, ReadsItsScenario) {
  std::string error;
  const std::string config(482, 'A');
  auto source = QmsFrameSource::Create("# frames\nconfig " + config + "\nanswers queries\nframe 0102\nbytes 0AFF\n", error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->Responder().Config(), Bytes(241, 0xAA));
  EXPECT_EQ(Drain(*source, 3), Concat({{1, 2}, kDelimiter, {0x0A, 0xFF}}));

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"frame 0G\n", "line 1: frame: hexadecimal bytes"},
      {"\nbytes 012\n", "line 2: bytes: hexadecimal bytes"},
      {"config 00\n", "line 1: config: 241 hexadecimal bytes"},
      {"answers some\n", "line 1: answers: all, queries or none"},
      {"play 00\n", "line 1: config, answers, frame or bytes"},
      {"frame\n", "line 1: expected \"frame <value>\""},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(QmsFrameSource::Create(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace vl::emu
