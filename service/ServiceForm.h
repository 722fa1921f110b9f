// TForm1: the recording service's main object. InitService is the whole start-up of the
// recording side, FormDestroy its stop; the form owns what the service's threads share.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "common/platform/Process.h"
#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"
#include "service/CommandFiles.h"
#include "service/EnabledQms.h"
#include "service/IpCalls.h"
#include "service/IpExtensions.h"
#include "service/NetRecorders.h"
#include "service/NetworkDevices.h"
#include "service/Q7yAccess.h"
#include "service/RenFileThread.h"
#include "service/Sniffer.h"

namespace vl {

class GetDevThread;

struct ServiceOptions {
  std::filesystem::path serviceFolder;  // the executable's folder; its parent is the install root
  Clock* clock = &SystemClock::Instance();
  std::unique_ptr<UsbBus> bus;          // MakeUsbBus() when null
  std::chrono::milliseconds pollInterval{1000};
  std::chrono::milliseconds childStopTimeout{5000};  // SIGTERM, then SIGKILL
  std::chrono::milliseconds maxRestartDelay{60000};  // back-off of a device thread that ended
  std::filesystem::path TEST_qmsFrameLog;            // CaptureContext::TEST_qmsFrameLog
};

class TForm1 {
 public:
  explicit TForm1(ServiceOptions options);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void InitService();
  // Stops polling and capture, finishes every recording in progress (nothing is deleted), then
  // ends the programs the service started and VLCti. Runs once.
  void FormDestroy();
  // One reconcile pass of the USB devices against the device files and the capture threads.
  void UpdateDevices();
  void KillCti();

  void Log(std::string_view who, std::string_view message);
  CaptureContext Context();

  // Read by tests and the threads; set by InitService.
  int SyncMode = 0;
  bool FirstPass = false;
  std::vector<pai> ExtensionMap;
  std::filesystem::path ManagerFolder, ServerFolder, ServiceFolder;
  ProcessHandle ManagerProcess, ServerProcess;

  NetworkDevices Net;
  // The engines of the QBX and QCX recorders registered for Ethernet.
  NetRecorders NetDeviceObjects;
  // The network devices of the QMS file and the Q7Y devices a search found, with their orders.
  QmsInfoList QmsInfos;
  // The IP-call channels and their numbers; made by InitService.
  std::unique_ptr<IpCalls> IpCallChannels;
  // The packet capture's walk of one frame (also for frames that arrive another way).
  PacketHandler* Packets() { return packets_.get(); }
  // The running capture, or null before the first network device or search (tests).
  Sniffer* ActiveSniffer() EXCLUDES(captureMutex_);
  // The online marks of the watched network devices, or null before the first is watched.
  EnabledQMS* OnlineMarks() EXCLUDES(captureMutex_);

  // Serials with a running capture thread.
  std::vector<std::string> LiveDevices();

  // A device command file's target: load runs on the running configurable thread of serial,
  // under the device table's lock. False when there is none.
  bool WithConfigurable(const std::string& serial, const std::function<void(ConfigRequests&)>& load)
      EXCLUDES(devicesMutex_);
  // Open for 15 s after each Q7Y search order.
  SearchWindow Search;
  bool SearchActive() const { return Search.Active(clock_); }

 private:
  struct DeviceSlot {
    std::unique_ptr<CaptureThread> thread;
    std::chrono::milliseconds restartAt{0};
    std::chrono::milliseconds restartDelay{0};
  };

  void MarkAllOffline();
  void RegisterConfiguredNetDevices() REQUIRES(devicesMutex_);
  bool OnUsb(const std::string& serial) const REQUIRES(devicesMutex_);
  std::optional<std::size_t> EnterDevice(const std::string& serial);
  void StartCapture(const std::string& serial, bool restart) REQUIRES(devicesMutex_);

  ServiceOptions options_;
  Clock& clock_;
  RenameWorkers renamer_;
  std::shared_ptr<CaptureShared> shared_ = std::make_shared<CaptureShared>();
  std::unique_ptr<GetDevThread> poll_;
  std::unique_ptr<QMSWriteThread> commandWatch_;
  std::unique_ptr<Q7yAccess> q7y_;
  std::unique_ptr<PacketHandler> packets_;
  Mutex captureMutex_;
  std::unique_ptr<Sniffer> sniffer_ GUARDED_BY(captureMutex_);
  std::unique_ptr<StopQMSThread> closer_ GUARDED_BY(captureMutex_);
  std::unique_ptr<EnabledQMS> onlineMarks_ GUARDED_BY(captureMutex_);
  bool initialised_ = false;
  std::atomic<bool> destroyed_{false};

  mutable Mutex devicesMutex_;
  std::vector<std::string> KnownSerials GUARDED_BY(devicesMutex_);
  std::vector<std::string> UsbSerials GUARDED_BY(devicesMutex_);
  std::map<std::string, DeviceSlot> devices_ GUARDED_BY(devicesMutex_);
  std::set<std::string> reportedSerials_;                // bad serials and thread-less families logged this appearance
};

}  // namespace vl
