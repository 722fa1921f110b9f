// The recorder emulator's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::emu {

struct EmulatorOptions {
  std::filesystem::path bus;       // --bus, else $VOCALON_USB_EMULATOR
  std::string serial;              // --serial
  std::filesystem::path file;      // --file: stream this file's bytes
  std::filesystem::path scenario;  // --scenario: a family generator's script
  bool loop = false;               // --loop: the file over and over
  std::uint64_t rate = 0;          // --rate BPS; 0 streams as fast as the host reads
  bool unplugAtEnd = false;        // --unplug-at-end
};

extern const char* const kEmulatorUsage;

// nullopt with a reason on a bad command line. environmentBus is $VOCALON_USB_EMULATOR (may be null).
std::optional<EmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, const char* environmentBus,
                                                    std::string& error);

}  // namespace vl::emu
