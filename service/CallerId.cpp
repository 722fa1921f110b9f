#include "service/CallerId.h"

#include "common/Names.h"
#include "service/CallerIdDecoder.h"

namespace vl {

void RunDtmfCallerIdScan(std::span<const std::uint8_t> samples, const IncomingNumberWriter& writeNumber) {
  std::string digits = ScanDtmfCallerId(samples);
  if (!digits.empty()) writeNumber(digits);
}

void RunFskCallerIdDecoder(std::span<const std::uint8_t> samples, CallerIdDump& dump,
                           const std::filesystem::path& managerFolder, std::string& number, bool final,
                           const IncomingNumberWriter& writeNumber) {
  dump.Append(managerFolder / names::kCallerIdDump, samples);
  std::string result = DecodeFskCallerId(samples);
  if (number.empty()) number = std::move(result);
  // A number an earlier ring found is written rather than this decoding's (possibly empty) result.
  if (final) writeNumber(number);
}

}  // namespace vl
