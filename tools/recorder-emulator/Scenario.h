// The --scenario hook of the recorder emulator: a short script that a family's stream
// generator turns into what the recorder sends (frames, line states, samples, signalling, tones,
// caller ID) and how it answers configuration commands.
//
// Extension point: a family generator implements StreamSource and gets a branch in
// LoadScenario that recognises its scenario files (by the serial's family letters, or by the
// file's own first line: its choice) and builds the source. Nothing else changes: the program,
// the device and the bus stay as they are.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

// The stream of device serial played from file; nullptr with a reason when no generator takes it.
std::unique_ptr<StreamSource> LoadScenario(std::string_view serial, const std::filesystem::path& file,
                                           std::string& error);

}  // namespace vl::emu
