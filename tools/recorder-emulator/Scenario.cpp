#include "tools/recorder-emulator/Scenario.h"

#include <fstream>

namespace vl::emu {

std::unique_ptr<StreamSource> LoadScenario(std::string_view serial, const std::filesystem::path& file,
                                           std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return nullptr;
  }
  // Family generators hook in here.
  error = "no stream generator takes scenario " + file.string() + " for " + std::string(serial);
  return nullptr;
}

}  // namespace vl::emu
