#include "tools/recorder-emulator/EmulatorOptions.h"

#include <charconv>

namespace vl::emu {

const char* const kEmulatorUsage =
    "usage: recorder-emulator [--bus DIR] --serial SERIAL (--file FILE [--loop] | --scenario FILE)\n"
    "                         [--rate BYTES_PER_SECOND] [--unplug-at-end]\n"
    "Plays one recorder on the emulator USB bus DIR (default $VOCALON_USB_EMULATOR) until SIGTERM\n"
    "or SIGINT, which unplug it. --rate paces the stream in real time (default: as fast as the\n"
    "host reads). --unplug-at-end unplugs once the whole stream went out.\n";

std::optional<EmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, const char* environmentBus,
                                                    std::string& error) {
  EmulatorOptions options;
  if (environmentBus) options.bus = environmentBus;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--bus" || arg == "--file" || arg == "--scenario") {
      if (!value(text)) return std::nullopt;
      (arg == "--bus" ? options.bus : arg == "--file" ? options.file : options.scenario) = text;
    } else if (arg == "--serial") {
      if (!value(options.serial)) return std::nullopt;
    } else if (arg == "--rate") {
      if (!value(text)) return std::nullopt;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), options.rate);
      if (ec != std::errc() || ptr != text.data() + text.size()) {
        error = "--rate needs a whole number of bytes per second, not \"" + text + "\"";
        return std::nullopt;
      }
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--unplug-at-end") {
      options.unplugAtEnd = true;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return std::nullopt;
    }
  }
  if (options.bus.empty()) error = "no bus folder: give --bus or set VOCALON_USB_EMULATOR";
  else if (options.serial.empty()) error = "--serial is required";
  else if (options.file.empty() == options.scenario.empty()) error = "give exactly one of --file and --scenario";
  else if (options.loop && options.file.empty()) error = "--loop goes with --file";
  if (!error.empty()) return std::nullopt;
  return options;
}

}  // namespace vl::emu
