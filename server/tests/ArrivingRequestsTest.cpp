#include "server/ArrivingRequests.h"

#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "common/platform/Clock.h"

namespace vl::server {
namespace {

using std::chrono::milliseconds;
using State = ArrivingRequests::State;

class Arriving : public ::testing::Test {
 protected:
  Arriving() {
    options.firstFieldTimeout = milliseconds(1000);
    options.readTimeout = milliseconds(5000);
    auto none = [](Request&) {};
    table.Register('a', AccessLevel::AnyPeer, none, FixedSize(200));
    table.Register('j', AccessLevel::LoggedIn, none, FixedSize(0));
    table.Register('n', AccessLevel::LoggedIn, none, CountedSize(10, 160, 1000));
  }
  RequestTable table;
  ServerOptions options;
  ManualClock clock;
  ArrivingRequests arriving{table, options, clock};
};

TEST_F(Arriving, WholeOnceTheLettersSizeHasArrived) {
  arriving.Add(7);
  EXPECT_EQ(arriving.Wanted(7), 2u);
  EXPECT_EQ(arriving.Arrived(7, "a", false), State::Arriving);
  EXPECT_EQ(arriving.Arrived(7, std::string(1, '\0') + PackField("Administrator", 100), false), State::Arriving);
  EXPECT_EQ(arriving.Wanted(7), 100u);
  EXPECT_EQ(arriving.Arrived(7, PackField("", 100), false), State::Whole);
  milliseconds deadline{};
  EXPECT_EQ(arriving.Take(7, deadline).size(), 202u);
  EXPECT_EQ(deadline, options.readTimeout);  // counted from the accept
  EXPECT_EQ(arriving.Size(), 0u);

  // A request without fields is whole with its command field.
  arriving.Add(8);
  EXPECT_EQ(arriving.Arrived(8, PackField("j", 2), false), State::Whole);
}

TEST_F(Arriving, CountedRequestsGrowWithTheirCount) {
  arriving.Add(3);
  EXPECT_EQ(arriving.Arrived(3, PackField("n", 2) + PackField("2", 10), false), State::Arriving);
  EXPECT_EQ(arriving.Wanted(3), 320u);
  EXPECT_EQ(arriving.Arrived(3, std::string(320, 'k'), false), State::Whole);
  // A count beyond the handler's own limit is gathered up to the limit of one request.
  arriving.Add(4);
  EXPECT_EQ(arriving.Arrived(4, PackField("n", 2) + PackField("999", 10), false), State::Arriving);
  EXPECT_EQ(arriving.Wanted(4), ArrivingRequests::kMaxGathered - 12);
  EXPECT_EQ(arriving.Arrived(4, std::string(ArrivingRequests::kMaxGathered, 'k'), false), State::Whole);
  milliseconds deadline{};
  EXPECT_EQ(arriving.Take(4, deadline).size(), ArrivingRequests::kMaxGathered);
}

TEST_F(Arriving, UnknownCommandsAndEarlyEndsAreDropped) {
  struct Case {
    std::string bytes;
    bool ended;
    State state;
  } cases[] = {
      {PackField("A", 2), false, State::Dropped},     // letters are case-sensitive
      {std::string(2, '\0'), false, State::Dropped},  // an empty command field
      {"  ", false, State::Dropped},
      {"x", true, State::Dropped},                    // ended before its command
      {"", true, State::Dropped},
      {PackField("a", 2) + "Adm", true, State::Whole},  // ended after: the handler finds it short
      {"ab", false, State::Arriving},                 // only the first letter counts
  };
  int id = 100;
  for (const Case& c : cases) {
    arriving.Add(++id);
    EXPECT_EQ(arriving.Arrived(id, c.bytes, c.ended), c.state) << c.bytes;
  }
  EXPECT_EQ(arriving.Size(), 2u);  // the whole one until it is taken, and the one arriving
}

TEST_F(Arriving, DeadlinesForTheFirstFieldAndTheWholeRequest) {
  arriving.Add(1);                            // sends nothing
  arriving.Add(2);                            // sends its command and trickles
  arriving.Arrived(2, PackField("a", 2), false);
  EXPECT_EQ(arriving.UntilNextDeadline(), milliseconds(1000));
  clock.Advance(milliseconds(999));
  EXPECT_TRUE(arriving.Expire().empty());
  clock.Advance(milliseconds(1));
  EXPECT_EQ(arriving.Expire(), std::vector<int>{1});
  // Each byte arrives in time, yet the request as a whole is late.
  for (int i = 0; i < 3; ++i) {
    clock.Advance(milliseconds(1000));
    EXPECT_EQ(arriving.Arrived(2, "x", false), State::Arriving);
    EXPECT_TRUE(arriving.Expire().empty());
  }
  EXPECT_EQ(arriving.UntilNextDeadline(), milliseconds(1000));
  clock.Advance(milliseconds(1000));
  EXPECT_EQ(arriving.Expire(), std::vector<int>{2});
  EXPECT_EQ(arriving.UntilNextDeadline(), std::nullopt);
  EXPECT_EQ(arriving.Size(), 0u);
}

TEST_F(Arriving, OldestFirstForTheRoomOfNewOnes) {
  for (int id : {5, 3, 9}) arriving.Add(id);
  EXPECT_EQ(arriving.Oldest(), 5);
  arriving.Forget(5);
  EXPECT_EQ(arriving.Oldest(), 3);
  arriving.Arrived(3, PackField("j", 2), false);  // whole: no longer waiting
  milliseconds deadline{};
  arriving.Take(3, deadline);
  EXPECT_EQ(arriving.Oldest(), 9);
  arriving.Add(3);  // a reused descriptor starts anew, last in line
  arriving.Forget(9);
  EXPECT_EQ(arriving.Oldest(), 3);
}

}  // namespace
}  // namespace vl::server
