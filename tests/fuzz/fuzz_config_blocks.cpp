// Command files of the console and panel texts: parse, re-encode, compare.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/Checksum16.h"
#include "common/ConfigBlocks.h"
#include "common/DeviceConfigEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vl;
  std::span<const std::uint8_t> bytes(data, size);

  if (auto config = ParseProgramCommand(bytes)) {
    auto again = BuildProgramCommand(*config);
    // Only the zero tail is not carried through.
    if (!std::equal(again.begin(), again.begin() + 41, bytes.begin())) __builtin_trap();
  }
  if (auto block = ParseQmsProgramCommand(bytes)) {
    auto again = BuildQmsProgramCommand(*block);
    if (!std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
  }
  if (auto block = ParseQmsConfigBlock(bytes)) {
    auto again = EncodeQmsConfigBlock(*block);
    if (!std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
  }
  (void)ParseQ7yCommand(bytes);

  // A checksum appended low byte first makes an even-length block sum to zero.
  if (size % 2 == 0) {
    std::vector<std::uint8_t> withSum(bytes.begin(), bytes.end());
    std::uint16_t sum = Checksum16(withSum);
    withSum.push_back(static_cast<std::uint8_t>(sum));
    withSum.push_back(static_cast<std::uint8_t>(sum >> 8));
    if (Checksum16(withSum) != 0) __builtin_trap();
  }

  // Panel texts: split the input into the four address fields.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view parts[4];
  for (auto& part : parts) {
    auto cut = text.find('|');
    part = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }
  for (std::size_t count : {4u, 6u})
    for (bool hex : {false, true})
      if (auto parsed = ParseDottedBytes(parts[0], count, hex); parsed && parsed->size() != count)
        __builtin_trap();
  PanelAddresses addresses{parts[0], parts[1], parts[2], parts[3]};
  (void)EncodeDeviceConfig(addresses, 5000, 5001, 2, kQt4DatagramLength);
  (void)EncodeNetworkConfig(addresses, 2, 2, {});
  return 0;
}
