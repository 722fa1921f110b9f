// Recorders reached over the network instead of USB: the devices the packet capture may address
// (Endpoints) and those whose online state is kept (WatchList), with the once-only starters of
// the background threads they need. Every list change happens under one lock, never held while
// a thread is started.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Mutex.h"

namespace vl {

struct ipen {
  std::string DeviceSerial;
  std::array<std::uint8_t, 6> DeviceId{};
  std::array<std::uint8_t, 4> Address{};
  std::int32_t LastSeen = 0;
  std::uint8_t IsOnline = 1;
  std::uint8_t MarkDue = 1;
  bool operator==(const ipen&) const = default;
};

// The device number in a serial: five digits from the 11th character for QMS, four from the
// 12th for the others; nullopt when they are not decimal.
std::optional<int> DeviceNumber(std::string_view serial);

class NetworkDevices {
 public:
  // What the registrations start; a missing starter is logged once where it would have run.
  struct Starters {
    std::function<void()> sniffer;     // packet capture
    std::function<void()> stopQms;     // silent-channel closer
    std::function<void()> enabledQms;  // online state of network devices
    // A network QT4, QBX or QCX object for (serial, address text, call-data mode).
    std::function<void(const std::string&, const std::string&, int)> netObject;
  };

  NetworkDevices(Starters starters, std::function<void(std::string_view)> log)
      : starters_(std::move(starters)), log_(std::move(log)) {}

  void RegisterNetDevice(const std::string& serial, std::span<const std::uint8_t, 4> address, int mode);
  void WatchNetDevice(const std::string& serial, std::span<const std::uint8_t, 4> address);
  // config: the device's stored configuration (its first four bytes are used), or empty.
  void RegisterQmsEndpoint(const std::string& serial, std::span<const std::uint8_t> config);
  void RegisterQmsWatch(const std::string& serial, std::span<const std::uint8_t> config);
  void UnwatchDevice(const std::string& serial);
  void StartSniffer();
  void StartStopQMSThread();

  // What the packet capture learns (each under NetDevicesMutex; now is the tick of the frame).
  // A maker's announcement of the device numbered hi, lo at address.
  void Announced(std::uint8_t hi, std::uint8_t lo, std::span<const std::uint8_t, 4> address, std::int32_t now);
  // A "QC8-" announcement: the watched device at address is alive.
  void SeenAt(std::span<const std::uint8_t, 4> address, std::int32_t now);
  // A frame from address: the endpoint there (its watch entry marked alive), if any.
  std::optional<ipen> FrameFrom(std::span<const std::uint8_t, 4> address, std::int32_t now);
  // A recorder's own datagram whose head is a device identifier, sent from address.
  void DatagramFrom(std::span<const std::uint8_t, 6> head, std::span<const std::uint8_t, 4> address, std::int32_t now);

  // The online pass over the watch list at tick now: each entry's state becomes online when its
  // device was seen at most kOnlineWindow ms before; the entries whose online mark is due (a
  // changed state, a new entry, or a mark not yet written) come back with the state to write.
  // The state lives in the entry, so entries that come and go leave the others' states alone.
  static constexpr std::uint32_t kOnlineWindow = 15000;
  struct OnlineMark {
    std::string serial;
    bool online = false;
  };
  std::vector<OnlineMark> OnlinePass(std::int32_t now);
  // The mark of serial was written for state online: it is no longer due (unless the state has
  // changed meanwhile).
  void MarkWritten(const std::string& serial, bool online);

  std::vector<ipen> Endpoints() const;
  std::vector<ipen> WatchList() const;
  std::vector<std::string> NetObjects() const;  // serials of the QT4, QBX and QCX objects

 private:
  void StartEnabledQms();
  void StartOnce(std::atomic<bool>& started, const std::function<void()>& start, const char* what);

  Starters starters_;
  std::function<void(std::string_view)> log_;
  mutable Mutex NetDevicesMutex;
  std::vector<ipen> endpoints_ GUARDED_BY(NetDevicesMutex);
  std::vector<ipen> watchList_ GUARDED_BY(NetDevicesMutex);
  std::vector<std::string> netObjects_ GUARDED_BY(NetDevicesMutex);
  std::atomic<bool> SnifferStarted{false}, StopQmsStarted{false}, EnabledQmsStarted{false};
};

}  // namespace vl
