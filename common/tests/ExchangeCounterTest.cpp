#include "common/ExchangeCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace vl {
namespace {

TEST(ExchangeCounter, ThreadsNeverShareAValue) {
  auto counter = ExchangeCounter::ForDataFiles();
  std::array<std::atomic<int>, 100> seen{};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) seen[counter.Take()]++;
    });
  for (auto& t : threads) t.join();
  for (int v = 0; v < 100; ++v) EXPECT_EQ(seen[v], 80) << v;
}

TEST(ExchangeCounter, CounterSuffix) {
  EXPECT_EQ(ParseCounterSuffix("0"), 0);
  EXPECT_EQ(ParseCounterSuffix("99"), 99);
  EXPECT_FALSE(ParseCounterSuffix(""));
  EXPECT_FALSE(ParseCounterSuffix("05"));
  EXPECT_FALSE(ParseCounterSuffix("100"));
  EXPECT_FALSE(ParseCounterSuffix("1a"));
}

}  // namespace
}  // namespace vl
