#include "service/NetworkDevices.h"

#include <algorithm>

#include "common/DeviceConfigEncoding.h"

namespace vl {
namespace {

bool Has(const std::vector<ipen>& list, const std::string& serial) {
  return std::any_of(list.begin(), list.end(), [&](const ipen& e) { return e.DeviceSerial == serial; });
}

ipen NetEntry(const std::string& serial, std::span<const std::uint8_t, 4> address) {
  ipen e;
  e.DeviceSerial = serial;
  e.DeviceId.fill(1);
  std::copy(address.begin(), address.end(), e.Address.begin());
  return e;
}

std::optional<ipen> QmsEntry(const std::string& serial, std::span<const std::uint8_t> config) {
  auto number = DeviceNumber(serial);
  if (!number) return std::nullopt;
  ipen e;
  e.DeviceSerial = serial;
  for (std::size_t i = 0; i < 4 && i < config.size(); ++i) e.DeviceId[i] = config[i];
  e.DeviceId[4] = static_cast<std::uint8_t>(*number / 256);
  e.DeviceId[5] = static_cast<std::uint8_t>(*number % 256);
  return e;
}

}  // namespace

std::optional<int> DeviceNumber(std::string_view serial) {
  if (serial.size() < 15) return std::nullopt;
  std::string_view digits = serial[8] == 'M' ? serial.substr(10, 5) : serial.substr(11, 4);
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

void NetworkDevices::RegisterNetDevice(const std::string& serial, std::span<const std::uint8_t, 4> address,
                                       int mode) {
  bool create = false;
  {
    MutexLock lock(NetDevicesMutex);
    if (!Has(endpoints_, serial)) endpoints_.push_back(NetEntry(serial, address));
    if (serial.size() >= 9 && (serial[8] == 'T' || serial[8] == 'B' || serial[8] == 'C') &&
        std::find(netObjects_.begin(), netObjects_.end(), serial) == netObjects_.end()) {
      netObjects_.push_back(serial);
      create = true;
    }
  }
  if (!create) return;
  if (starters_.netObject)
    starters_.netObject(serial, Ipv4Text(address), mode);
  else if (log_)
    log_("Сетевое устройство " + serial + " зарегистрировано; его поток ещё не доступен");
}

void NetworkDevices::WatchNetDevice(const std::string& serial, std::span<const std::uint8_t, 4> address) {
  {
    MutexLock lock(NetDevicesMutex);
    if (!Has(watchList_, serial)) watchList_.push_back(NetEntry(serial, address));
  }
  StartEnabledQms();
}

void NetworkDevices::RegisterQmsEndpoint(const std::string& serial, std::span<const std::uint8_t> config) {
  auto entry = QmsEntry(serial, config);
  if (!entry) return;
  MutexLock lock(NetDevicesMutex);
  if (!Has(endpoints_, serial)) endpoints_.push_back(*entry);
}

void NetworkDevices::RegisterQmsWatch(const std::string& serial, std::span<const std::uint8_t> config) {
  auto entry = QmsEntry(serial, config);
  if (!entry) return;
  {
    MutexLock lock(NetDevicesMutex);
    if (!Has(watchList_, serial)) watchList_.push_back(*entry);
  }
  StartEnabledQms();
}

void NetworkDevices::UnwatchDevice(const std::string& serial) {
  MutexLock lock(NetDevicesMutex);
  auto it = std::find_if(watchList_.begin(), watchList_.end(), [&](const ipen& e) { return e.DeviceSerial == serial; });
  if (it != watchList_.end()) watchList_.erase(it);
}

void NetworkDevices::StartOnce(std::atomic<bool>& started, const std::function<void()>& start, const char* what) {
  // Test and set in one step: two callers at the same moment start one thread.
  if (started.exchange(true)) return;
  if (start)
    start();
  else if (log_)
    log_(std::string("Поток ") + what + " ещё не доступен");
}

void NetworkDevices::StartSniffer() { StartOnce(SnifferStarted, starters_.sniffer, "Sniffer"); }
void NetworkDevices::StartStopQMSThread() { StartOnce(StopQmsStarted, starters_.stopQms, "StopQMSThread"); }
void NetworkDevices::StartEnabledQms() { StartOnce(EnabledQmsStarted, starters_.enabledQms, "EnabledQMS"); }

namespace {

bool EndsWith(const ipen& e, std::uint8_t hi, std::uint8_t lo) { return e.DeviceId[4] == hi && e.DeviceId[5] == lo; }
bool At(const ipen& e, std::span<const std::uint8_t, 4> address) {
  return std::equal(address.begin(), address.end(), e.Address.begin());
}
bool Named(const ipen& e, std::span<const std::uint8_t, 6> id) { return std::equal(id.begin(), id.end(), e.DeviceId.begin()); }

template <class Match>
ipen* First(std::vector<ipen>& list, Match match) {
  auto it = std::find_if(list.begin(), list.end(), match);
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

void NetworkDevices::Announced(std::uint8_t hi, std::uint8_t lo, std::span<const std::uint8_t, 4> address,
                               std::int32_t now) {
  MutexLock lock(NetDevicesMutex);
  if (ipen* e = First(endpoints_, [&](const ipen& x) { return EndsWith(x, hi, lo); }))
    std::copy(address.begin(), address.end(), e->Address.begin());
  if (ipen* w = First(watchList_, [&](const ipen& x) { return EndsWith(x, hi, lo); })) w->LastSeen = now;
}

void NetworkDevices::SeenAt(std::span<const std::uint8_t, 4> address, std::int32_t now) {
  MutexLock lock(NetDevicesMutex);
  if (ipen* w = First(watchList_, [&](const ipen& x) { return At(x, address); })) w->LastSeen = now;
}

std::optional<ipen> NetworkDevices::FrameFrom(std::span<const std::uint8_t, 4> address, std::int32_t now) {
  // No device has the empty address: an endpoint whose address is not known yet matches nothing.
  if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  MutexLock lock(NetDevicesMutex);
  ipen* e = First(endpoints_, [&](const ipen& x) { return At(x, address); });
  if (!e) return std::nullopt;
  if (ipen* w = First(watchList_, [&](const ipen& x) { return At(x, address); })) w->LastSeen = now;
  return *e;
}

void NetworkDevices::DatagramFrom(std::span<const std::uint8_t, 6> head, std::span<const std::uint8_t, 4> address,
                                  std::int32_t now) {
  MutexLock lock(NetDevicesMutex);
  if (ipen* e = First(endpoints_, [&](const ipen& x) { return Named(x, head); }))
    std::copy(address.begin(), address.end(), e->Address.begin());
  if (ipen* w = First(watchList_, [&](const ipen& x) { return Named(x, head); })) w->LastSeen = now;
}

std::vector<NetworkDevices::OnlineMark> NetworkDevices::OnlinePass(std::int32_t now) {
  std::vector<OnlineMark> due;
  MutexLock lock(NetDevicesMutex);
  for (ipen& e : watchList_) {
    // The tick wraps: the age is the unsigned 32-bit difference.
    const auto age = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(e.LastSeen);
    const std::uint8_t online = age <= kOnlineWindow ? 1 : 0;
    if (online != e.IsOnline) e.MarkDue = 1;
    e.IsOnline = online;
    if (e.MarkDue) due.push_back({e.DeviceSerial, online == 1});
  }
  return due;
}

void NetworkDevices::MarkWritten(const std::string& serial, bool online) {
  MutexLock lock(NetDevicesMutex);
  for (ipen& e : watchList_)
    if (e.DeviceSerial == serial && (e.IsOnline == 1) == online) e.MarkDue = 0;
}

std::vector<ipen> NetworkDevices::Endpoints() const {
  MutexLock lock(NetDevicesMutex);
  return endpoints_;
}
std::vector<ipen> NetworkDevices::WatchList() const {
  MutexLock lock(NetDevicesMutex);
  return watchList_;
}
std::vector<std::string> NetworkDevices::NetObjects() const {
  MutexLock lock(NetDevicesMutex);
  return netObjects_;
}

}  // namespace vl
