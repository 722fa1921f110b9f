// The Q7Y recorders, reached only over the network. The packet capture hands this the
// announcements of Q7Y devices and every walked frame; the command-file handler hands it the
// console's orders. At a device's announcement one pending order is sent to it as a raw frame
// through the capture source that caught the announcement:
//
//   a read (ordered, or due since the device became known)  the query; "read" holds its address
//   else a write (ordered)                                  the program frame; then the written
//                                                           configuration file and "writedone",
//                                                           and the query 500 ms later
//
// so with both ordered the read goes first and the write at the next announcement. An order
// stays pending until its frame was sent; a send that fails is tried again at the next
// announcement. A device's answer to a query ("ANS") becomes its configuration file, then
// "readdone". While a search is open, an unknown Q7Y that announces itself is registered: its
// serial goes into the first free record of QMS and it joins the network devices.
//
// Locks: QmsInfosMutex guards the list between the command-file handler and the capture; it is
// held while an order is sent (one frame) and its files written, and taken inside PacketMutex.
// The delayed queries are sent by a thread of their own, so the walk never waits for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ConfigBlocks.h"
#include "common/FrameReader.h"
#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/PacketCapture.h"
#include "common/platform/TThread.h"
#include "service/RenFileThread.h"

namespace vl {

class NetworkDevices;

// One network device of the QMS file, or a Q7Y a search found.
struct qmslinfo {
  Q7yParamBlock ParamBlock{};     // as last ordered by the console; carried, never read
  std::uint8_t Changed = 0;       // a write is ordered and not yet sent
  std::uint8_t ReadRequested = 1;  // a read is ordered (or the device is new) and not yet sent
  std::string DeviceSerial;
  bool operator==(const qmslinfo&) const = default;
};

// TForm1::QmsInfos.
class QmsInfoList {
 public:
  // A record of the QMS file at start; a serial already listed is kept once.
  void Add(const std::string& serial) EXCLUDES(QmsInfosMutex);
  // A command-file order for serial: 'c' loads the block and marks the write, 'r' marks the
  // read. False when no record has the serial.
  bool Order(const std::string& serial, char command, std::span<const std::uint8_t> block) EXCLUDES(QmsInfosMutex);
  std::vector<std::string> Serials() const EXCLUDES(QmsInfosMutex);
  std::optional<qmslinfo> Find(const std::string& serial) const EXCLUDES(QmsInfosMutex);

 private:
  friend class Q7yAccess;
  qmslinfo* FindLocked(const std::string& serial) REQUIRES(QmsInfosMutex);

  mutable Mutex QmsInfosMutex;
  std::vector<qmslinfo> infos_ GUARDED_BY(QmsInfosMutex);
};

// Writes serial into the first record of the QMS file whose serial is blank. False when the file
// does not open or has no free record.
bool AddQmsSerial(const std::filesystem::path& managerFolder, const std::string& serial);

// Builds the raw frame of payload to the device and sends it through the capture; the reason
// when it was not sent (no capture, a payload too long, the send failed).
std::error_code SendRawUdp(PacketCapture* capture, std::span<const std::uint8_t> payload,
                           std::span<const std::uint8_t, 6> hardware, std::span<const std::uint8_t, 4> address);

class Q7yAccess {
 public:
  static constexpr std::chrono::milliseconds kQueryAfterWrite{500};

  struct Targets {
    QmsInfoList* infos = nullptr;
    NetworkDevices* net = nullptr;
    std::filesystem::path managerFolder;
    std::function<bool()> searchActive;
    Clock* clock = &SystemClock::Instance();
    LogSink log;
  };
  explicit Q7yAccess(Targets targets);
  ~Q7yAccess();
  // Drops the queries not yet sent and ends their thread (at stop).
  void Stop();

  // A Q7Y announced itself through `through` (null: a frame that came no capture's way).
  void Announced(const std::shared_ptr<PacketCapture>& through, std::span<const std::uint8_t, 6> hardware,
                 std::span<const std::uint8_t, 4> address);
  // Every walked frame: a device's answer is stored.
  void Answer(const FrameReader& frame);

 private:
  class FollowUps;
  // The search step: an unknown serial is taken in while a search is open.
  bool Register(const std::string& serial, std::span<const std::uint8_t, 6> hardware,
                std::span<const std::uint8_t, 4> address);
  void Log(std::string_view message);

  Targets targets_;
  std::unique_ptr<FollowUps> followUps_;
};

}  // namespace vl
