#include "service/LineFiles.h"

#include <atomic>

#include "common/platform/ExchangeFile.h"
#include "service/PendingFormats.h"

namespace vl {
namespace {

// 1, 2, ..., 99, 0, 1, ...: taking and advancing is one step, so threads never share a name.
int NextCounter(std::atomic<int>& counter) {
  int current = counter.load(std::memory_order_relaxed);
  int next;
  do {
    next = current >= 99 ? 0 : current + 1;
  } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

std::atomic<int> gNumberCounter{0};
std::atomic<int> gRingingCounter{0};
std::atomic<int> gLineFreeCounter{0};

}  // namespace

void LineFiles::WriteNumberFile(std::string_view number, bool incoming, int line) const {
  std::string name = "numberqt" + serial_ + std::to_string(line) + std::to_string(NextCounter(gNumberCounter));
  auto bytes = pending::EncodeNumberRecord(number, incoming);
  WriteExchangeFile(serverFolder_ / name, bytes);
  WriteExchangeFile(serviceFolder_ / name, bytes);
}

void LineFiles::WriteRingingFile(int lineIndex) const {
  std::string name = "iumberqt" + serial_ + std::to_string(lineIndex) + std::to_string(NextCounter(gRingingCounter));
  WriteExchangeFile(serverFolder_ / name, std::string_view("\0", 1));
}

void LineFiles::WriteLineFreeFile(int lineIndex) const {
  std::string name =
      "mumberqt" + serial_ + std::to_string(lineIndex) + std::to_string(NextCounter(gLineFreeCounter));
  WriteExchangeFile(serverFolder_ / name, std::string_view("\0", 1));
}

}  // namespace vl
