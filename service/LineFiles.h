// Number files and line notices of analog lines (QT and QT4 threads): the number file goes to
// the server folder and the service folder, the notices to the server folder only. Each kind
// counts 1, 2, ..., 99, 0, ... over all QT threads of the process: they share one set of
// counters (CaptureShared).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/ExchangeCounter.h"

namespace vl {

struct LineFileCounters {
  ExchangeCounter number = ExchangeCounter::ForNumberFiles();
  ExchangeCounter ringing = ExchangeCounter::ForNumberFiles();
  ExchangeCounter lineFree = ExchangeCounter::ForNumberFiles();
};

class LineFiles {
 public:
  LineFiles(std::filesystem::path serverFolder, std::filesystem::path serviceFolder, std::string serial,
            LineFileCounters& counters)
      : serverFolder_(std::move(serverFolder)),
        serviceFolder_(std::move(serviceFolder)),
        serial_(std::move(serial)),
        counters_(counters) {}

  // line 1..4
  void WriteNumberFile(std::string_view number, bool incoming, int line) const;
  // lineIndex 0..3
  void WriteRingingFile(int lineIndex) const;
  void WriteLineFreeFile(int lineIndex) const;

 private:
  std::filesystem::path serverFolder_;
  std::filesystem::path serviceFolder_;
  std::string serial_;
  LineFileCounters& counters_;
};

}  // namespace vl
