// The counter that numbers the exchange files of one kind ("numberqt...7", "dch...12").
// Several threads write files of a kind, so taking the value and advancing is one atomic
// step: two files never get the same name by a race.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

namespace vl {

class ExchangeCounter {
 public:
  // Hands out `first`, then counts up; after `last` it goes on at `wrapTo`.
  constexpr ExchangeCounter(int first, int last, int wrapTo)
      : next_(first), last_(last), wrapTo_(wrapTo) {}
  ExchangeCounter(const ExchangeCounter&) = delete;

  // Number files and line notices: 1, 2, ..., 99, 0, 1, ...
  static ExchangeCounter ForNumberFiles() { return {1, 99, 0}; }
  // dch and ipcalldatas files: 0, 1, ..., 99, 0, ...
  static ExchangeCounter ForDataFiles() { return {0, 99, 0}; }
  // Call-event files: 0 once, then 1 .. 99 over and over.
  static ExchangeCounter ForCallEvents() { return {0, 99, 1}; }

  ExchangeCounter& operator=(const ExchangeCounter&) = delete;

  int Take() {
    int current = next_.load(std::memory_order_relaxed);
    while (!next_.compare_exchange_weak(current, current >= last_ ? wrapTo_ : current + 1,
                                        std::memory_order_relaxed)) {
    }
    return current;
  }

 private:
  std::atomic<int> next_;
  const int last_;
  const int wrapTo_;
};

// The counter at the end of a file name: 0..99 in decimal without leading zeros.
inline std::optional<int> ParseCounterSuffix(std::string_view digits) {
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
    return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

inline bool IsCounterValue(int counter) { return counter >= 0 && counter <= 99; }

}  // namespace vl
