// The online marks of the recorders reached over the network (QMS, Q7Y, and QT4, QBX and QCX in
// Ethernet mode): no capture thread reads them, so every 5 s EnabledQMS turns the last time the
// packet capture saw each watched device into the '+' or '-' of its record in its device file.
// A device is online while it was seen within the last 15 s. A mark is written when the state
// changes and once for each new entry; a mark that could not be written stays due and is tried
// again at every pass.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/platform/Clock.h"
#include "common/platform/TThread.h"

namespace vl {

class NetworkDevices;

// Writes the online mark ('-' when offline, else '+') into the record of serial, whichever
// record of its device file holds it. False when the file does not open, no record holds the
// serial, or the write fails.
bool UpdateQMSOnline(const std::filesystem::path& managerFolder, const std::string& serial, bool offline);

class EnabledQMS final : public TThread {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{5000};

  // The passes run kPassInterval apart on the clock from the moment of construction.
  EnabledQMS(NetworkDevices& net, std::filesystem::path managerFolder, Clock& clock);
  ~EnabledQMS() override { TerminateAndWait(); }

  // Passes done so far (tests wait for one after moving the clock).
  std::size_t Passes() const { return passes_.load(); }

 protected:
  void Execute() override;

 private:
  NetworkDevices& net_;
  std::filesystem::path ManagerFolder;
  Clock& clock_;
  std::chrono::milliseconds next_;
  std::atomic<std::size_t> passes_{0};
};

}  // namespace vl
