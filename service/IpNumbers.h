// The numbers of IP-telephony calls, taken from their signalling (MGCP, SIP, H.225.0 set-up on
// port 1720) whoever sent it, kept one record per call in IpNumbers, and written as IP call
// data ("ipcalldatas" + counter) for VLManager and VLHttp when a call's audio is recorded.
//
// Every message is handed over with what follows it in the frame: a recorder forwards the
// call's two IPv4 addresses in the last 8 bytes, so the message itself ends 8 bytes before the
// end. MGCP takes the phone's address from the last 4, H.225.0 the address of its transport
// fields from the 4 before them.
//
// Records are removed by an MGCP DLCX and a SIP BYE (whichever party sends it), aged out after
// an hour without use, and capped at 1000, oldest first, so an old number never binds to a new
// call. Not locked: the owner (IpCalls) holds ChannelsMutex around every call.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ExchangeCounter.h"
#include "common/platform/Clock.h"
#include "service/IpExtensions.h"
#include "service/RenFileThread.h"

namespace vl {

struct ipnumber {
  std::array<std::uint8_t, 4> Address{};          // MGCP: the phone's address
  std::array<std::uint8_t, 6> HardwareAddress{};  // SIP: the frame's source
  std::uint8_t Flag = 0;                          // 1: the number came from an MGCP ring
  std::chrono::milliseconds Tick{0};
  std::uint16_t Port = 0;                         // SIP: media port; port 1720: a transport port
  std::string Number;                             // caller (MGCP: the phone's extension)
  std::string Name;                               // called party, caller ID or dialled digits
  std::string ServerName;                         // Name last written to VLHttp's folder
  std::string ServiceName;                        // Name last written to the service folder
  std::chrono::milliseconds LastUsed{0};
};

class IpNumbers {
 public:
  static constexpr std::size_t kMaxRecords = 1000;
  static constexpr std::size_t kMaxPort1720Records = 200;
  static constexpr std::chrono::minutes kUnusedLife{60};
  static constexpr std::size_t kMaxUser = 40;

  struct Folders {
    std::filesystem::path service, server;
  };

  IpNumbers(Clock& clock, std::vector<pai> extensions, Folders folders, LogSink log = {});

  void ParseMgcp(std::span<const std::uint8_t> data);
  void ParseSip(std::span<const std::uint8_t> data, std::span<const std::uint8_t, 6> sourceHardware);
  void ParsePort1720(std::span<const std::uint8_t> data);

  // The record of a call whose audio is recorded: by hardware address for a Q7Y source, else by
  // either port or either address. Marks it used.
  std::optional<std::size_t> FindForAudio(std::span<const std::uint8_t, 6> sourceHardware, std::uint16_t sourcePort,
                                          std::uint16_t destinationPort, std::span<const std::uint8_t, 4> addressA,
                                          std::span<const std::uint8_t, 4> addressB);
  // True when the record's Name has not yet reached one of the two folders.
  bool Unwritten(std::size_t index) const;
  // The record at index as IP call data of a recording (start key and serial of its name,
  // channel index 0..39) into the folders it has not yet reached.
  void WriteIpCallData(const std::string& startKey, int channel, const std::string& serial, std::size_t index);

  const std::vector<ipnumber>& Records() const { return records_; }

 private:
  ipnumber& Append(ipnumber record);
  void Prune();
  void Use(ipnumber& r) { r.LastUsed = clock_.Now(); }

  Clock& clock_;
  std::vector<pai> extensions_;
  Folders folders_;
  LogSink log_;
  std::vector<ipnumber> records_;
  ExchangeCounter serviceCounter_ = ExchangeCounter::ForDataFiles();
  ExchangeCounter serverCounter_ = ExchangeCounter::ForDataFiles();
};

// The user part of a SIP or tel URI in a From or To header value ("Bob" <sip:101@pbx>;tag=1
// gives "101"), at most 40 characters; empty without one.
std::string SipUser(std::string_view headerValue);

}  // namespace vl
