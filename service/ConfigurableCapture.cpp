#include "service/ConfigurableCapture.h"

#include <algorithm>

#include "common/ConfigBlocks.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/NetworkDevices.h"

namespace vl {

void ConfigRequests::RequestWrite(std::span<const std::uint8_t> block) {
  MutexLock lock(mutex_);
  std::copy_n(block.begin(), std::min(block.size(), PendingCommand_.size()), PendingCommand_.begin());
  WriteRequested = true;
  pending_.store(true, std::memory_order_release);
}

void ConfigRequests::RequestRead() {
  MutexLock lock(mutex_);
  ReadRequested = true;
  pending_.store(true, std::memory_order_release);
}

std::optional<ConfigRequest> ConfigRequests::Take() {
  MutexLock lock(mutex_);
  if (!WriteRequested && !ReadRequested) return std::nullopt;
  ConfigRequest request{WriteRequested, ReadRequested, PendingCommand_};
  WriteRequested = ReadRequested = false;
  pending_.store(false, std::memory_order_release);
  return request;
}

ConfigCycle::ConfigCycle(const ExchangeFamily& family, const CaptureContext& context, std::string serial)
    : family_(family), context_(context), serial_(std::move(serial)), deviceLock_(names::kDeviceLock) {
  // The configuration is read once at start, so the file and the transfer mode are current.
  requests_.RequestRead();
}

void ConfigCycle::Log(std::string_view message) {
  if (context_.log) context_.log(serial_, message);
}

bool ConfigCycle::RunIfRequested(UsbDevice& device, std::stop_token stop) {
  if (!requests_.Pending()) return false;
  // The exchange works on its own copy of the request and needs the lock only to keep out of the
  // handler's way: one that cannot be had (its folder is gone) is logged, and the request is
  // carried out rather than left pending for ever.
  NamedMutexGuard guard(deviceLock_);
  if (!guard.OwnsLock()) Log("Ошибка блокировки обмена с устройством: " + deviceLock_.Error().message());
  auto request = requests_.Take();
  if (!request) return false;
  if (request->write && prepareWrite_ && !prepareWrite_(request->block)) {
    request->write = false;
    if (!request->read) return false;
  }
  ExchangeResult result = RunExchange(family_, device, *context_.clock, stop, *request, answerBuffer_);
  Apply(result, *request);
  return true;
}

void ConfigCycle::Apply(const ExchangeResult& result, const ConfigRequest& request) {
  using Outcome = ExchangeResult::Outcome;
  if (result.writeFailed) Log("Ошибка передачи конфигурации в устройство");
  const std::string kept = "; файл конфигурации не изменён";
  switch (result.outcome) {
    case Outcome::NoAnswer:
      Log((request.write ? "Нет ответа устройства после записи конфигурации"
                         : "Нет ответа устройства на запрос конфигурации") + kept);
      return;
    case Outcome::NotEchoed:
      Log("Устройство не приняло конфигурацию: ответ отличается с байта " +
          std::to_string(*result.firstDifference) + kept);
      return;
    case Outcome::Stored:
      break;
  }
  if (result.firstDifference)
    Log("Ответ устройства отличается от записанной конфигурации с байта " + std::to_string(*result.firstDifference));

  const auto file = context_.managerFolder / serial_;
  if (std::error_code ec = WriteExchangeFile(file, std::span<const std::uint8_t>(result.config)))
    Log("Ошибка записи файла конфигурации " + file.string() + ": " + ec.message());

  // The transfer mode is taken even when the file could not be written.
  lastConfig_ = result.config;
  transferMode_ = result.config[family_.layout == ConfigLayout::Qms ? 20 : 26];
  if (!IsNetworkTransferMode(transferMode_) || !context_.net) return;
  context_.net->StartSniffer();
  if (family_.layout == ConfigLayout::Qms) {
    context_.net->RegisterQmsEndpoint(serial_, lastConfig_);
  } else {
    std::span<const std::uint8_t, 4> address(lastConfig_.data() + 6, 4);
    context_.net->RegisterNetDevice(serial_, address, context_.syncMode);
  }
}

void ConfigCycle::WatchIfNetwork() {
  if (!IsNetworkTransferMode(transferMode_) || !context_.net || lastConfig_.empty()) return;
  if (family_.layout == ConfigLayout::Qms) {
    context_.net->RegisterQmsWatch(serial_, std::span<const std::uint8_t>(lastConfig_).first(6));
  } else {
    std::span<const std::uint8_t, 4> address(lastConfig_.data() + 6, 4);
    context_.net->WatchNetDevice(serial_, address);
  }
}

}  // namespace vl
