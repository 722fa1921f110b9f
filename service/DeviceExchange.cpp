#include "service/DeviceExchange.h"

#include <algorithm>

namespace vl {
using namespace std::chrono_literals;

namespace {

constexpr auto kAfterWrite = 500ms;
constexpr std::array<std::uint8_t, 3> kAnswerMark = {'A', 'N', 'S'};

constexpr ExchangeFamily kQbx{"QBX", 49, 49, false, kQueryCommand, 240000, 27, 32, 9, 27, ConfigLayout::Device};
constexpr ExchangeFamily kQcx{"QCX", 49, 49, false, kQueryCommand, 40000, 27, 32, 9, 27, ConfigLayout::Device};
constexpr ExchangeFamily kQt4{"QT4", 49, 49, false, kQueryCommand, 40000, 32, 32, 9, 27, ConfigLayout::Device};
constexpr ExchangeFamily kQms{"QMS", 254, 54, true, kQmsQueryCommand, 40000, 241, 206, 8, 41, ConfigLayout::Qms};

// A write that goes out short or fails.
bool WriteAll(UsbDevice& device, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  return device.Write(bytes.data(), bytes.size(), written) == UsbStatus::Ok && written == bytes.size();
}

}  // namespace

const ExchangeFamily* ExchangeFamilyOf(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::Qbx: return &kQbx;
    case DeviceFamily::Qcx: return &kQcx;
    case DeviceFamily::Qt4: return &kQt4;
    case DeviceFamily::Qms: return &kQms;
    default: return nullptr;
  }
}

std::optional<std::span<const std::uint8_t>> FindAnswer(std::span<const std::uint8_t> bytes, std::size_t answerSize) {
  auto mark = std::search(bytes.begin(), bytes.end(), kAnswerMark.begin(), kAnswerMark.end());
  if (mark == bytes.end()) return std::nullopt;
  const auto at = static_cast<std::size_t>(mark - bytes.begin()) + kAnswerMark.size();
  if (bytes.size() - at < answerSize) return std::nullopt;
  return bytes.subspan(at, answerSize);
}

ExchangeResult RunExchange(const ExchangeFamily& family, UsbDevice& device, Clock& clock, std::stop_token stop,
                           const ConfigRequest& request, std::vector<std::uint8_t>& answerBuffer) {
  ExchangeResult result;
  const std::span<const std::uint8_t> block(request.block.data(), family.blockSize);
  if (request.write) result.writeFailed = !WriteAll(device, block.first(family.writeSize));
  if (request.write || family.sleepWithoutWrite) clock.SleepFor(kAfterWrite, stop);

  answerBuffer.resize(family.readSize);
  WriteAll(device, family.query);
  std::size_t got = 0;
  device.Read(answerBuffer.data(), answerBuffer.size(), got);
  result.bytesRead = got;

  auto answer = FindAnswer(std::span<const std::uint8_t>(answerBuffer.data(), got), family.answerSize);
  if (!answer) return result;

  if (request.write) {
    const auto echo = block.subspan(family.echoFrom, family.echoSize);
    auto differ = std::mismatch(echo.begin(), echo.end(), answer->begin());
    if (differ.first != echo.end()) result.firstDifference = static_cast<std::size_t>(differ.first - echo.begin());
    if (result.firstDifference && !request.read) {
      result.outcome = ExchangeResult::Outcome::NotEchoed;
      return result;
    }
  }
  result.outcome = ExchangeResult::Outcome::Stored;
  result.config.assign(family.storeSize, 0);
  std::copy_n(answer->begin(), std::min(family.storeSize, answer->size()), result.config.begin());
  return result;
}

}  // namespace vl
