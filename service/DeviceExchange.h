// The configuration exchange of the configurable recorders (QT4, QBX, QCX, QMS), one routine for
// every family with the family's values in one table:
//
//   1. take the pending block (the request is copied out under the device lock);
//   2. write it (its first writeSize bytes) when a write was asked, then sleep 500 ms
//      (QMS sleeps also when nothing was written);
//   3. send the query command and read once, up to readSize bytes (the read time-out bounds it);
//   4. find the first "ANS" and take the answerSize bytes after it;
//   5. store: storeSize bytes of the answer (cut, or followed by zero bytes).
//
// An answer after a write is stored only when it echoes the block: answer bytes
// [0, echoSize) equal block bytes [echoFrom, echoFrom + echoSize). A device that answered the
// query but ignored the block does not count as written. With both a write and a read asked,
// the answer is stored as for a read (the mismatch is still reported). Without a complete
// answer nothing is stored: the file keeps the last configuration the device gave.
//
//   family  block  write  sleep        query  read    answer  stored        echo
//   QBX     49     49     after write  9      240000  27      27 + 5 zeros  [9, 36)
//   QCX     49     49     after write  9      40000   27      27 + 5 zeros  [9, 36)
//   QT4     49     49     after write  9      40000   32      32            [9, 36)
//   QMS     254    54     always       13     40000   241     first 206     [8, 49)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "common/DeviceSerial.h"
#include "common/platform/Clock.h"
#include "common/platform/UsbBus.h"

namespace vl {

// PendingCommand: the largest block a command file carries (QMS).
inline constexpr std::size_t kPendingCommandSize = 254;
using PendingCommand = std::array<std::uint8_t, kPendingCommandSize>;

// 06 05 04 03 02 01 "QUE" (QT4, QBX, QCX) and 00 01 .. 07 "QUERY" (QMS).
inline constexpr std::array<std::uint8_t, 9> kQueryCommand = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};
inline constexpr std::array<std::uint8_t, 13> kQmsQueryCommand = {0, 1, 2, 3, 4, 5, 6, 7, 'Q', 'U', 'E', 'R', 'Y'};

// How the stored configuration tells the transfer mode and where the device is.
enum class ConfigLayout {
  Device,  // DeviceConfig: transfer mode at 26, IPv4 address at 6..9
  Qms,     // QmsDeviceConfig: transfer mode at 20, hardware address at 0..5
};

struct ExchangeFamily {
  std::string_view name;
  std::size_t blockSize;    // the command file's block, kept in PendingCommand
  std::size_t writeSize;    // bytes of it sent to the device
  bool sleepWithoutWrite;
  std::span<const std::uint8_t> query;
  std::size_t readSize;
  std::size_t answerSize;   // bytes after "ANS"
  std::size_t storeSize;
  std::size_t echoFrom;     // block offset that answer byte 0 repeats after a write
  std::size_t echoSize;
  ConfigLayout layout;
};

// The family's row; nullptr for a family without an exchange.
const ExchangeFamily* ExchangeFamilyOf(DeviceFamily family);

// What the device is asked, as taken from the thread's requests.
struct ConfigRequest {
  bool write = false;
  bool read = false;
  PendingCommand block{};
};

struct ExchangeResult {
  enum class Outcome {
    Stored,     // config holds what to store
    NoAnswer,   // no "ANS", or fewer bytes after it than an answer has
    NotEchoed,  // after a write alone: the answer differs from the block at firstDifference
  };
  Outcome outcome = Outcome::NoAnswer;
  std::vector<std::uint8_t> config;          // Stored: storeSize bytes
  std::optional<std::size_t> firstDifference;  // after a write: the first answer byte that differs
  bool writeFailed = false;                  // the block did not go out whole
  std::size_t bytesRead = 0;                 // what the read brought (answer and stream)
};

// The answer inside what a device returned: the answerSize bytes after the first "ANS", or
// nullopt when there is no "ANS" or fewer bytes follow it.
std::optional<std::span<const std::uint8_t>> FindAnswer(std::span<const std::uint8_t> bytes, std::size_t answerSize);

// Steps 2 to 5 on the device. answerBuffer is the thread's read buffer (resized to readSize).
// The 500 ms sleep is on clock and ends early when stop is requested (the exchange then still
// runs to its end: the device is asked once either way).
ExchangeResult RunExchange(const ExchangeFamily& family, UsbDevice& device, Clock& clock, std::stop_token stop,
                           const ConfigRequest& request, std::vector<std::uint8_t>& answerBuffer);

}  // namespace vl
