#include "service/Q7yAccess.h"

#include <algorithm>

#include "common/DeviceConfigEncoding.h"
#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/DeviceSerial.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/NetworkDevices.h"
#include "service/Q7yFrames.h"

namespace vl {
namespace {

constexpr std::string_view kWho = "VLService";

}  // namespace

void QmsInfoList::Add(const std::string& serial) {
  MutexLock lock(QmsInfosMutex);
  if (!FindLocked(serial)) infos_.push_back(qmslinfo{.DeviceSerial = serial});
}

bool QmsInfoList::Order(const std::string& serial, char command, std::span<const std::uint8_t> block) {
  MutexLock lock(QmsInfosMutex);
  qmslinfo* info = FindLocked(serial);
  if (!info) return false;
  if (command == 'c') {
    // A block that did not come whole leaves the last one; the write is ordered all the same.
    if (block.size() >= info->ParamBlock.size())
      std::copy_n(block.begin(), info->ParamBlock.size(), info->ParamBlock.begin());
    info->Changed = 1;
  } else if (command == 'r') {
    info->ReadRequested = 1;
  }
  return true;
}

std::vector<std::string> QmsInfoList::Serials() const {
  MutexLock lock(QmsInfosMutex);
  std::vector<std::string> out;
  for (const auto& info : infos_) out.push_back(info.DeviceSerial);
  return out;
}

std::optional<qmslinfo> QmsInfoList::Find(const std::string& serial) const {
  MutexLock lock(QmsInfosMutex);
  for (const auto& info : infos_)
    if (info.DeviceSerial == serial) return info;
  return std::nullopt;
}

qmslinfo* QmsInfoList::FindLocked(const std::string& serial) {
  auto it = std::find_if(infos_.begin(), infos_.end(), [&](const qmslinfo& i) { return i.DeviceSerial == serial; });
  return it == infos_.end() ? nullptr : &*it;
}

bool AddQmsSerial(const std::filesystem::path& managerFolder, const std::string& serial) {
  const std::filesystem::path file = managerFolder / LayoutOf(DeviceFileKind::Qms).name;
  auto bytes = ReadDeviceFile(file, DeviceFileKind::Qms);
  if (!bytes) return false;
  DeviceFileView view(DeviceFileKind::Qms, *bytes);
  if (view.FindSerial(serial)) return true;  // already there: never twice
  auto free = view.FirstFree();
  return free && WriteDeviceField(file, DeviceFileKind::Qms, *free, kSerialOffset, EncodeSerialField(serial),
                                  OpenAttempts{1, {}});
}

std::error_code SendRawUdp(PacketCapture* capture, std::span<const std::uint8_t> payload,
                           std::span<const std::uint8_t, 6> hardware, std::span<const std::uint8_t, 4> address) {
  if (!capture) return std::make_error_code(std::errc::not_connected);
  auto frame = RawUdpFrame(payload, hardware, address);
  if (!frame) return std::make_error_code(std::errc::message_size);
  return capture->Inject(*frame);
}

// The queries that follow writes, each sent kQueryAfterWrite after its write. Every delay is the
// same, so the queue is in the order of the times they are due.
class Q7yAccess::FollowUps final : public TThread {
 public:
  struct Query {
    std::chrono::milliseconds due{0};
    std::shared_ptr<PacketCapture> through;
    std::array<std::uint8_t, 6> hardware{};
    std::array<std::uint8_t, 4> address{};
    std::string serial;
  };

  FollowUps(Clock& clock, std::function<void(std::string_view)> log)
      : TThread(&clock), clock_(clock), log_(std::move(log)) {}
  ~FollowUps() override { TerminateAndWait(); }

  void Add(Query query) {
    MutexLock lock(mutex_);
    queue_.push_back(std::move(query));
    changed_.NotifyAll();
  }

 protected:
  void TerminatedSet() override {
    MutexLock lock(mutex_);
    changed_.NotifyAll();
  }
  void Execute() override {
    for (;;) {
      std::chrono::milliseconds due{0};
      {
        MutexLock lock(mutex_);
        while (queue_.empty() && !Terminated()) changed_.Wait(mutex_, StopToken());
        if (Terminated()) return;
        due = queue_.front().due;
      }
      const auto wait = due - clock_.Now();
      if (wait > std::chrono::milliseconds(0) && !clock_.SleepFor(wait, StopToken())) return;
      Query query;
      {
        MutexLock lock(mutex_);
        if (queue_.empty()) continue;
        query = std::move(queue_.front());
        queue_.pop_front();
      }
      if (auto error = SendRawUdp(query.through.get(), Q7yQueryPayload(), query.hardware, query.address))
        log_(query.serial + ": запрос после записи не отправлен: " + error.message());
    }
  }

 private:
  Clock& clock_;
  std::function<void(std::string_view)> log_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Query> queue_ GUARDED_BY(mutex_);
};

Q7yAccess::Q7yAccess(Targets targets) : targets_(std::move(targets)) {
  followUps_ = std::make_unique<FollowUps>(*targets_.clock, [this](std::string_view m) { Log(m); });
  followUps_->Resume();
}

Q7yAccess::~Q7yAccess() { Stop(); }

void Q7yAccess::Stop() { followUps_->TerminateAndWait(); }

void Q7yAccess::Log(std::string_view message) {
  if (targets_.log) targets_.log(kWho, message);
}

bool Q7yAccess::Register(const std::string& serial, std::span<const std::uint8_t, 6> hardware,
                         std::span<const std::uint8_t, 4> address) {
  // The registration goes on without a record in QMS: the device is reached this run.
  if (!AddQmsSerial(targets_.managerFolder, serial))
    Log(serial + ": серийный номер не записан в файл QMS (файл не открыт или нет свободной записи)");
  {
    MutexLock lock(targets_.infos->QmsInfosMutex);
    if (!targets_.infos->FindLocked(serial)) targets_.infos->infos_.push_back(qmslinfo{.DeviceSerial = serial});
  }
  targets_.net->RegisterQmsEndpoint(serial, {});
  targets_.net->RegisterQmsWatch(serial, {});
  // Registered by this announcement: it tells where the device is, and that it is there.
  targets_.net->Announced(hardware[4], hardware[5], address, static_cast<std::int32_t>(targets_.clock->Now().count()));
  targets_.net->StartSniffer();
  targets_.net->StartStopQMSThread();
  return true;
}

void Q7yAccess::Announced(const std::shared_ptr<PacketCapture>& through, std::span<const std::uint8_t, 6> hardware,
                          std::span<const std::uint8_t, 4> address) {
  auto serial = Q7ySerialFromNumber(static_cast<std::uint16_t>(hardware[4] << 8 | hardware[5]));
  if (!serial) return;
  bool known = false;
  {
    MutexLock lock(targets_.infos->QmsInfosMutex);
    known = targets_.infos->FindLocked(*serial) != nullptr;
  }
  if (!known && !(targets_.searchActive && targets_.searchActive())) return;
  if (!known) Register(*serial, hardware, address);

  MutexLock lock(targets_.infos->QmsInfosMutex);
  qmslinfo* info = targets_.infos->FindLocked(*serial);
  if (!info) return;
  auto send = [&](std::span<const std::uint8_t> payload, const char* what) {
    auto error = SendRawUdp(through.get(), payload, hardware, address);
    // The order stays pending: the next announcement tries again.
    if (error) Log(*serial + ": " + what + " не отправлен: " + error.message());
    return !error;
  };
  const std::filesystem::path& folder = targets_.managerFolder;
  if (info->ReadRequested) {
    if (!send(Q7yQueryPayload(), "запрос")) return;
    info->ReadRequested = 0;
    WriteExchangeFile(folder / names::kQ7yReadFile, Ipv4Text(address));
    return;
  }
  if (!info->Changed) return;
  if (!send(Q7yProgramPayload(info->ParamBlock), "блок настроек")) return;
  info->Changed = 0;
  // What VLHttp reads once it sees "writedone": the configuration comes first.
  WriteExchangeFile(folder / *serial, Q7yWrittenConfig(info->ParamBlock));
  WriteExchangeFile(folder / names::kWriteDoneFlag, std::string_view());
  FollowUps::Query query{targets_.clock->Now() + kQueryAfterWrite, through, {}, {}, *serial};
  std::copy(hardware.begin(), hardware.end(), query.hardware.begin());
  std::copy(address.begin(), address.end(), query.address.begin());
  followUps_->Add(std::move(query));
}

void Q7yAccess::Answer(const FrameReader& frame) {
  auto answer = ParseQ7yAnswer(frame);
  if (!answer) return;
  {
    MutexLock lock(targets_.infos->QmsInfosMutex);
    if (!targets_.infos->FindLocked(answer->serial)) return;
  }
  if (auto error = WriteExchangeFile(targets_.managerFolder / answer->serial, answer->config)) {
    Log(answer->serial + ": ответ устройства не сохранён: " + error.message());
    return;
  }
  WriteExchangeFile(targets_.managerFolder / names::kReadDoneFlag, std::string_view());
}

}  // namespace vl
