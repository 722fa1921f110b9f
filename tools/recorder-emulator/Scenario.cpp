#include "tools/recorder-emulator/Scenario.h"

#include <fstream>
#include <sstream>

#include "tools/recorder-emulator/DigitalScenarioSource.h"
#include "tools/recorder-emulator/QmsFrameSource.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"
#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::emu {
namespace {

// A QT recorder (not QT4): "KORVID_QT" with anything but '4' next.
bool IsQtSerial(std::string_view serial) {
  return serial.size() == 15 && serial.substr(0, 9) == "KORVID_QT" && serial[9] != '4';
}

}  // namespace

std::unique_ptr<StreamSource> LoadScenario(std::string_view serial, const std::filesystem::path& file,
                                           std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (serial.size() == 15 && serial.substr(0, 10) == "KORVID_QT4") {
    auto source = Qt4ScenarioSource::Create(text.str(), true, error);
    if (!source) error = file.string() + ": " + error;
    return source;
  }
  if (IsQtSerial(serial)) {
    auto source = QtScenarioSource::Create(text.str(), error);
    if (!source) error = file.string() + ": " + error;
    return source;
  }
  if (DigitalFramingOf(serial)) {
    auto source = DigitalScenarioSource::Create(serial, text.str(), true, error);
    if (!source) error = file.string() + ": " + error;
    return source;
  }
  if (serial.size() == 15 && serial.substr(0, 9) == "KORVID_QM") {
    auto source = QmsFrameSource::Create(text.str(), error);
    if (!source) error = file.string() + ": " + error;
    return source;
  }
  // Family generators hook in here.
  error = "no stream generator takes scenario " + file.string() + " for " + std::string(serial);
  return nullptr;
}

}  // namespace vl::emu
