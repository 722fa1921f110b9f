#include "service/ServiceForm.h"

#include <algorithm>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/DeviceSerial.h"
#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SmallFile.h"
#include "common/platform/NamedMutex.h"
#include "service/CaptureFamilies.h"
#include "service/GetDevThread.h"
#include "service/LeftoverRecordings.h"
#include "service/ServiceLog.h"
#include "service/StartupCleanup.h"

namespace vl {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMaxIpExtSize = 1 << 20;
constexpr std::string_view kWho = "VLService";

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string Trim(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

void GetDevThread::Execute() {
  while (!Terminated()) {
    form_.UpdateDevices();
    if (WaitForTerminate(interval_)) break;
  }
}

TForm1::TForm1(ServiceOptions options)
    : Net({.sniffer =
               [this] {
                 MutexLock lock(captureMutex_);
                 if (!packets_ || destroyed_) return;
                 sniffer_ = std::make_unique<Sniffer>(
                     *packets_, [this](std::string_view who, std::string_view message) { Log(who, message); });
                 sniffer_->Resume();
               },
           .stopQms =
               [this] {
                 MutexLock lock(captureMutex_);
                 if (!IpCallChannels || destroyed_) return;
                 closer_ = std::make_unique<StopQMSThread>(*IpCallChannels, clock_);
                 closer_->Resume();
               },
           .enabledQms =
               [this] {
                 MutexLock lock(captureMutex_);
                 if (destroyed_) return;
                 onlineMarks_ = std::make_unique<EnabledQMS>(Net, ManagerFolder, clock_);
                 onlineMarks_->Resume();
               },
           .netObject =
               [this](const std::string& serial, const std::string& address, int) {
                 if (!NetDeviceObjects.Create(serial, address))
                   Log(kWho, "Сетевое устройство " + serial + " зарегистрировано; его поток ещё не доступен");
               }},
          [this](std::string_view message) { Log(kWho, message); }),
      options_(std::move(options)),
      clock_(*options_.clock),
      renamer_([this](std::string_view who, std::string_view message) { Log(who, message); }, clock_) {
  if (!options_.bus) options_.bus = MakeUsbBus();
  ServiceFolder = options_.serviceFolder;
  ManagerFolder = ServiceFolder.parent_path() / names::kManagerFolder;
  ServerFolder = ServiceFolder.parent_path() / names::kServerFolder;
  NetDeviceObjects.SetContext(Context());
}

TForm1::~TForm1() {
  if (initialised_) FormDestroy();
}

void TForm1::Log(std::string_view who, std::string_view message) {
  AppendServiceLog(ManagerFolder, who, message, 100, clock_);
}

CaptureContext TForm1::Context() {
  CaptureContext c;
  c.managerFolder = ManagerFolder;
  c.serverFolder = ServerFolder;
  c.serviceFolder = ServiceFolder;
  c.syncMode = SyncMode;
  c.log = [this](std::string_view who, std::string_view message) { Log(who, message); };
  c.renamer = &renamer_;
  c.clock = &clock_;
  c.shared = shared_;
  c.net = &Net;
  // The walk is made in InitService, before any device thread starts.
  c.qmsFrames = [this](const CaptureContext&, const std::string& serial) -> std::unique_ptr<QmsFrameSink> {
    if (!packets_) return nullptr;
    return std::make_unique<QmsCallFrames>(*packets_, serial);
  };
  c.TEST_qmsFrameLog = options_.TEST_qmsFrameLog;
  return c;
}

void TForm1::InitService() {
  initialised_ = true;
  // The online-console list survives only a restart ordered through the flag file.
  std::error_code ec;
  if (!Exists(ManagerFolder / names::kRestartFlag)) fs::remove(ManagerFolder / names::kOnlineList, ec);

  if (auto bytes = ReadSmallFile((ManagerFolder / names::kIpExtFile).string(), kMaxIpExtSize))
    ExtensionMap = ParseIpExtensions(*bytes);

  // A short, lying or unreadable settings file leaves the call-data mode at 0.
  SyncMode = 0;
  if (auto bytes = ReadSmallFile((ManagerFolder / names::kSettingsFile).string(), kMaxSettingsFileSize)) {
    if (auto mode = DecodeSyncMode(*bytes)) SyncMode = *mode;
  }

  IpCallChannels = std::make_unique<IpCalls>(Context(), ExtensionMap);
  q7y_ = std::make_unique<Q7yAccess>(Q7yAccess::Targets{
      .infos = &QmsInfos,
      .net = &Net,
      .managerFolder = ManagerFolder,
      .searchActive = [this] { return SearchActive(); },
      .clock = &clock_,
      .log = [this](std::string_view who, std::string_view m) { Log(who, m); }});
  packets_ = std::make_unique<PacketHandler>(PacketHandler::Targets{.net = &Net,
                                                                    .recorders = &NetDeviceObjects,
                                                                    .calls = IpCallChannels.get(),
                                                                    .q7y = q7y_.get(),
                                                                    .releaseVoice =
                                                                        [shared = shared_](std::span<const std::uint8_t, 4> to) {
                                                                          shared->voiceSenders.Release(to);
                                                                        },
                                                                    .managerFolder = ManagerFolder,
                                                                    .clock = &clock_});

  CleanProgramFolder(ServerFolder, {names::kServer, names::kCti});
  CleanProgramFolder(ServiceFolder, {names::kService, names::kLauncher});

  // A crash or power cut left these behind: finish them before any new recording starts.
  int leftovers = FinishLeftoverRecordings(
      ManagerFolder / names::kTempData, [this](std::string_view who, std::string_view m) { Log(who, m); }, clock_);
  if (leftovers > 0) Log(kWho, "Завершены незаконченные записи: " + std::to_string(leftovers));

  FirstPass = true;
  UpdateDevices();
  FirstPass = false;

  if (Exists(ManagerFolder / names::kSetResetFlag)) {
    fs::remove(ManagerFolder / names::kSetResetFlag, ec);
  } else {
    std::error_code spawnError;
    ManagerProcess = SpawnProcess(ManagerFolder / names::kManager, {}, {}, &spawnError);
    if (!ManagerProcess.Valid()) Log(kWho, "Ошибка запуска VLManager: " + spawnError.message());
    ServerProcess = SpawnProcess(ServerFolder / names::kServer, {}, {}, &spawnError);
    if (!ServerProcess.Valid()) Log(kWho, "Ошибка запуска VLHttp: " + spawnError.message());
  }

  poll_ = std::make_unique<GetDevThread>(*this, options_.pollInterval, &clock_);
  poll_->Resume();

  CommandTargets targets;
  targets.configurable = [this](const std::string& serial, const std::function<void(ConfigRequests&)>& load) {
    return WithConfigurable(serial, load);
  };
  targets.q7y = [this](const std::string& serial, char command, std::span<const std::uint8_t> block) {
    return QmsInfos.Order(serial, command, block);
  };
  targets.search = [this] {
    Search.Open(clock_);
    Net.StartSniffer();
  };
  commandWatch_ = std::make_unique<QMSWriteThread>(
      ServiceFolder, std::move(targets), [this](std::string_view who, std::string_view m) { Log(who, m); });
  commandWatch_->Resume();
}

void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (commandWatch_) commandWatch_->TerminateAndWait();
  if (poll_) poll_->TerminateAndWait();
  // The capture ends first, so no frame arrives while the channels and objects finish.
  std::unique_ptr<Sniffer> sniffer;
  std::unique_ptr<StopQMSThread> closer;
  std::unique_ptr<EnabledQMS> onlineMarks;
  {
    MutexLock lock(captureMutex_);
    sniffer.swap(sniffer_);
    closer.swap(closer_);
    onlineMarks.swap(onlineMarks_);
  }
  sniffer.reset();
  // Queries still waiting to follow a write are dropped with the capture.
  if (q7y_) q7y_->Stop();
  closer.reset();
  onlineMarks.reset();

  // Every capture thread finishes its own recordings on the way out; ask them all first so
  // their last reads run out together.
  std::map<std::string, DeviceSlot> devices;
  {
    MutexLock lock(devicesMutex_);
    devices.swap(devices_);
  }
  for (auto& [serial, slot] : devices)
    if (slot.thread) slot.thread->Terminate();
  for (auto& [serial, slot] : devices)
    if (slot.thread) slot.thread->WaitFor();
  devices.clear();
  if (IpCallChannels) IpCallChannels->CloseAll();
  NetDeviceObjects.Clear();
  renamer_.WaitAll();
  FinishLeftoverRecordings(
      ManagerFolder / names::kTempData, [this](std::string_view who, std::string_view m) { Log(who, m); }, clock_);

  if (ManagerProcess.Valid()) ManagerProcess.Terminate(options_.childStopTimeout);
  if (ServerProcess.Valid()) ServerProcess.Terminate(options_.childStopTimeout);
  KillCti();
}

Sniffer* TForm1::ActiveSniffer() {
  MutexLock lock(captureMutex_);
  return sniffer_.get();
}

EnabledQMS* TForm1::OnlineMarks() {
  MutexLock lock(captureMutex_);
  return onlineMarks_.get();
}

void TForm1::KillCti() {
  for (const auto& program : FindProgramsUnderRoot(ServiceFolder.parent_path(), names::kCti))
    TerminateProcess(program, options_.childStopTimeout);
}

std::vector<std::string> TForm1::LiveDevices() {
  MutexLock lock(devicesMutex_);
  std::vector<std::string> live;
  for (const auto& [serial, slot] : devices_)
    if (slot.thread && !slot.thread->Finished()) live.push_back(serial);
  return live;
}

bool TForm1::WithConfigurable(const std::string& serial, const std::function<void(ConfigRequests&)>& load) {
  MutexLock lock(devicesMutex_);
  auto it = devices_.find(serial);
  if (it == devices_.end() || !it->second.thread || it->second.thread->Finished()) return false;
  auto* configurable = dynamic_cast<ConfigurableCapture*>(it->second.thread.get());
  if (!configurable) return false;
  load(configurable->Requests());
  return true;
}

void TForm1::MarkAllOffline() {
  const std::string_view off = "-";
  for (DeviceFileKind kind : {DeviceFileKind::Qms, DeviceFileKind::Qb, DeviceFileKind::Qt, DeviceFileKind::Qc}) {
    const auto& layout = LayoutOf(kind);
    const fs::path file = ManagerFolder / layout.name;
    OpenAttempts attempts = kind == DeviceFileKind::Qms ? OpenAttempts{1, {}} : OpenAttempts{};
    if (!Exists(file)) continue;
    for (std::size_t r = 0; r < layout.recordCount; ++r) {
      WriteDeviceField(file, kind, r, kOnlineMarkOffset, off, attempts);
      if (kind == DeviceFileKind::Qb) WriteDeviceField(file, kind, r, kSyncStateOffset, off, attempts);
    }
  }
}

// The device's record: found by serial and marked online, or the first free one filled in.
std::optional<std::size_t> TForm1::EnterDevice(const std::string& serial) {
  auto kind = DeviceFileKindOf(serial);
  if (!kind) return std::nullopt;
  const auto& layout = LayoutOf(*kind);
  const fs::path file = ManagerFolder / layout.name;
  auto bytes = ReadDeviceFile(file, *kind);
  if (!bytes) return std::nullopt;
  DeviceFileView view(*kind, *bytes);
  const OpenAttempts attempts = *kind == DeviceFileKind::Qms ? OpenAttempts{1, {}} : OpenAttempts{};
  const std::uint8_t full = 100;
  const std::span<const std::uint8_t> quality(&full, 1);
  const std::size_t qualityOffset = *kind == DeviceFileKind::Qb ? 44 : layout.qualityOffset;
  auto put = [&](std::size_t r, std::size_t offset, std::string_view text) {
    WriteDeviceField(file, *kind, r, offset, text, attempts);
  };

  if (auto r = view.FindSerial(serial)) {
    put(*r, kOnlineMarkOffset, "+");
    WriteDeviceField(file, *kind, *r, qualityOffset, quality, attempts);
    if (*kind == DeviceFileKind::Qb) put(*r, kMskDetectRequestOffset, "-");
    return r;
  }
  auto r = view.FirstFree();
  if (!r) return std::nullopt;
  put(*r, kOnlineMarkOffset, "+");
  put(*r, kSerialOffset, EncodeSerialField(serial));
  const std::string blanks = EncodeLineNameField("");
  switch (*kind) {
    case DeviceFileKind::Qt:
      for (std::size_t k = 0; k < 4; ++k) {
        put(*r, 21 + 19 * k, "-");
        put(*r, 23 + 19 * k, blanks);
      }
      break;
    case DeviceFileKind::Qc:
    case DeviceFileKind::Qms:
      for (std::size_t k = 0; k < 4; ++k) put(*r, 23 + 19 * k, blanks);
      break;
    case DeviceFileKind::Qb:
      WriteDeviceField(file, *kind, *r, kMsk1Offset, std::string_view("\0", 1), attempts);
      WriteDeviceField(file, *kind, *r, kMsk2Offset, std::string_view("\0", 1), attempts);
      put(*r, kMskDetectRequestOffset, "-");
      put(*r, 82, "-");
      for (std::size_t k = 0; k < 30; ++k) put(*r, 27 + 19 * k, blanks);
      break;
  }
  if (*kind != DeviceFileKind::Qb) put(*r, layout.syncMarkOffset, "-");
  WriteDeviceField(file, *kind, *r, qualityOffset, quality, attempts);
  return r;
}

bool TForm1::OnUsb(const std::string& serial) const {
  return std::find(UsbSerials.begin(), UsbSerials.end(), serial) != UsbSerials.end();
}

// Devices configured for the network and not attached by USB, from the device files and each
// device's stored configuration (transfer mode 2 or 3 means the network).
void TForm1::RegisterConfiguredNetDevices() {
  auto config = [&](const std::string& serial, std::size_t need) -> std::optional<std::vector<std::uint8_t>> {
    auto bytes = ReadSmallFile((ManagerFolder / serial).string(), 4096);
    if (!bytes || bytes->size() < need) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(need));
  };
  auto serialAt = [&](DeviceFileKind kind, std::size_t r) -> std::string {
    auto bytes = ReadDeviceRecord(ManagerFolder / LayoutOf(kind).name, kind, r);
    if (!bytes) return {};
    auto rec = DeviceRecordView::Make(kind, *bytes);
    return rec ? rec->Serial() : std::string();
  };

  for (std::size_t r = 0; r < 5; ++r) {
    std::string s = serialAt(DeviceFileKind::Qms, r);
    if (s.empty() || s[0] != 'K') continue;
    if (!IsValidSerial(s)) continue;  // it would name a file
    QmsInfos.Add(s);
    if (s[8] == '7') {
      Net.RegisterQmsEndpoint(s, {});
      Net.RegisterQmsWatch(s, {});
      Net.StartSniffer();
      Net.StartStopQMSThread();
    } else if (!OnUsb(s)) {
      auto c = config(s, 29);
      if (c && ((*c)[20] == 2 || (*c)[20] == 3)) {
        Net.RegisterQmsEndpoint(s, *c);
        Net.RegisterQmsWatch(s, *c);
        Net.StartSniffer();
        Net.StartStopQMSThread();
      }
    }
  }
  struct Scan {
    DeviceFileKind kind;
    std::size_t records;
    std::size_t read;
  };
  for (const Scan& scan : {Scan{DeviceFileKind::Qt, 4, 27}, Scan{DeviceFileKind::Qb, 4, 30}, Scan{DeviceFileKind::Qc, 15, 30}}) {
    for (std::size_t r = 0; r < scan.records; ++r) {
      std::string s = serialAt(scan.kind, r);
      if (!IsValidSerial(s) || s[10] != 'X' || OnUsb(s)) continue;
      auto c = config(s, scan.read);
      if (!c || ((*c)[26] != 2 && (*c)[26] != 3)) continue;
      std::span<const std::uint8_t, 4> address(c->data() + 6, 4);
      Net.RegisterNetDevice(s, address, SyncMode);
      Net.WatchNetDevice(s, address);
      Net.StartSniffer();
    }
  }
}

void TForm1::StartCapture(const std::string& serial, bool restart) {
  DeviceSlot& slot = devices_[serial];
  const CaptureFamily* family = FindCaptureFamily(FamilyOf(serial));
  if (!family || !family->start) {
    if (reportedSerials_.insert(serial).second)
      Log(serial, std::string("Нет потока записи для устройства семейства ") + (family ? family->name : "?"));
    return;
  }
  if (restart) Log(serial, "Поток устройства завершился, перезапуск");
  slot.thread = family->start(Context(), *options_.bus, serial);
}

void TForm1::UpdateDevices() {
  if (FirstPass) MarkAllOffline();

  std::vector<UsbDeviceInfo> attached;
  options_.bus->ListDevices(attached);

  NamedMutex updev(names::kUpdateDevicesLock);
  NamedMutexGuard guard(updev, 5000ms);
  if (!guard.OwnsLock()) return;

  MutexLock lock(devicesMutex_);
  std::set<std::string> seenBad;
  UsbSerials.clear();
  for (const auto& device : attached) {
    std::string serial = Trim(device.serial);
    if (!serial.starts_with("KORVID")) continue;
    if (!IsValidSerial(serial)) {
      // Serials become file names: a malformed one is refused, and said so once while it stays.
      seenBad.insert(serial);
      if (reportedSerials_.insert(serial).second)
        Log(kWho, "Недопустимый серийный номер устройства, пропущено: " + PrintableForLog(serial));
      continue;
    }
    UsbSerials.push_back(serial);
  }

  if (FirstPass) RegisterConfiguredNetDevices();

  // Serials that left: their threads end by themselves; forget what was said about them.
  for (auto it = reportedSerials_.begin(); it != reportedSerials_.end();) {
    if (!seenBad.contains(*it) && !OnUsb(*it)) it = reportedSerials_.erase(it);
    else ++it;
  }
  for (auto it = devices_.begin(); it != devices_.end();) {
    bool listed = OnUsb(it->first);
    bool live = it->second.thread && !it->second.thread->Finished();
    if (!listed && !live)
      it = devices_.erase(it);
    else
      ++it;
  }

  const auto now = clock_.Now();
  bool filesOpen = true;
  for (DeviceFileKind kind : {DeviceFileKind::Qt, DeviceFileKind::Qb, DeviceFileKind::Qc, DeviceFileKind::Qms})
    if (!ReadDeviceFile(ManagerFolder / LayoutOf(kind).name, kind)) filesOpen = false;

  if (filesOpen) {
    for (const auto& serial : UsbSerials) {
      bool known = std::find(KnownSerials.begin(), KnownSerials.end(), serial) != KnownSerials.end();
      auto it = devices_.find(serial);
      bool live = it != devices_.end() && it->second.thread && !it->second.thread->Finished();
      if (live) continue;
      if (!known || it == devices_.end()) {
        // On USB now: it leaves the network watch.
        Net.UnwatchDevice(serial);
        EnterDevice(serial);
        devices_[serial].restartDelay = 0ms;
        StartCapture(serial, false);
      } else if (it != devices_.end() && it->second.thread) {
        // Its thread ended while the device stayed attached: start another, backing off so a
        // device that fails at once does not spin.
        DeviceSlot& slot = it->second;
        if (slot.restartAt == 0ms) {
          slot.restartDelay = slot.restartDelay == 0ms ? options_.pollInterval
                                                        : std::min(slot.restartDelay * 2, options_.maxRestartDelay);
          slot.restartAt = now + slot.restartDelay;
        }
        if (now < slot.restartAt) continue;
        slot.restartAt = 0ms;
        EnterDevice(serial);
        StartCapture(serial, true);
      }
    }
  }
  KnownSerials = UsbSerials;
}

}  // namespace vl
