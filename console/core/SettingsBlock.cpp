#include "console/core/SettingsBlock.h"

#include <cstdio>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

bool SameFamily(const CodecFormat& a, const CodecFormat& b) {
  return a.formatTag == b.formatTag && a.avgBytesPerSec == b.avgBytesPerSec && a.channels == b.channels;
}

// Collects the fields; the first one that cannot travel whole spoils the request.
class BlockWriter {
 public:
  BlockWriter() : out_(PackField("b", 2)) {}

  void Text(const char* name, const std::string& utf8, std::size_t width) {
    if (!error_.empty()) return;
    std::string bytes = Utf8ToCp1251(utf8);
    if (bytes.size() > width) {
      error_ = std::string(name) + " is longer than its " + std::to_string(width) + " bytes";
      return;
    }
    if (Cp1251ToUtf8(bytes) != utf8) {
      error_ = std::string(name) + " holds a character the server cannot store";
      return;
    }
    out_ += PackField(bytes, width);
  }
  void Flag(bool on) { out_ += on ? "1" : "0"; }
  void Number(const char* name, std::int64_t n, std::size_t width, std::int64_t min = 0) {
    std::string text = std::to_string(n);
    if (error_.empty() && (n < min || text.size() > width)) error_ = std::string(name) + " is out of range";
    Text(name, text, width);
  }
  void Format(const char* name, const CodecFormat& f) {
    for (std::int64_t n : {f.formatTag, f.avgBytesPerSec, f.channels, f.bitsPerSample, f.blockAlign, f.samplesPerSec})
      Number(name, n, 10);
  }

  FormatResult<std::string> Result() && {
    if (!error_.empty()) return FormatError{error_};
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string error_;
};

}  // namespace

SettingsCopy SettingsCopyOf(const LoginReply& reply) {
  SettingsCopy copy;
  copy.general = reply.settings;
  copy.qtFormat = reply.qtFormat;
  copy.otherFormat = reply.otherFormat;
  copy.qtChoices = reply.qtChoices;
  copy.otherChoices = reply.otherChoices;
  copy.sql = reply.sql;
  copy.sql.password.clear();
  for (const auto* group : {&reply.qbDevices, &reply.qtDevices, &reply.qcDevices})
    for (const auto& device : *group) {
      copy.deviceNames.push_back(device.serial);
      copy.deviceLineKinds.push_back(device.extensions ? 1 : 0);
    }
  return copy;
}

FormatResult<std::string> BuildSaveSettingsRequest(const SettingsBlock& b) {
  const GeneralSettings& s = b.general;
  BlockWriter w;
  w.Flag(s.startWithConsole);
  w.Flag(s.trey);
  w.Text("StorageFolder", s.storageFolder, 500);
  w.Flag(s.databaseMode);
  w.Text("DatabaseFolder", s.databaseFolder, 500);
  w.Number("MinCallSeconds", s.minCallSeconds, 10);
  w.Number("KeepDays", s.keepDays, 10);
  w.Number("FolderLimitPercent", s.folderLimitPercent, 10);
  w.Number("SyncMode", s.syncMode, 1);
  w.Flag(s.separateTransferFiles);
  w.Flag(s.ctiLogging);
  w.Text("HiddenExtensions", s.hiddenExtensions, 500);
  w.Text("WinTariffFolder", s.winTariffFolder, 500);
  w.Number("RecordFilterMode", s.recordFilterMode, 1);
  // The server reads ";" as the empty list.
  w.Text("ExceptNumbers", s.exceptNumbers.empty() ? ";" : s.exceptNumbers, 500);
  w.Text("OnlyNumbers", s.onlyNumbers.empty() ? ";" : s.onlyNumbers, 500);
  w.Format("QtFileFormat", b.qtFormat);
  w.Format("OtherFileFormat", b.otherFormat);
  w.Flag(s.serviceAutoStart);
  w.Text("SyncDevice", b.syncDevice, 30);
  w.Flag(b.syncExtensions);
  w.Text("SqlServer", b.sql.server, 50);
  w.Flag(b.sql.windowsAuth);
  w.Text("SqlUser", b.sql.user, 50);
  w.Text("SqlPassword", b.sql.password, 50);
  return std::move(w).Result();
}

void ApplySaved(SettingsCopy& copy, const SettingsBlock& block, int deviceIndex) {
  copy.general = block.general;
  copy.qtFormat = block.qtFormat;
  copy.otherFormat = block.otherFormat;
  copy.sql = block.sql;
  copy.sql.password.clear();
  if (deviceIndex >= 0 && static_cast<std::size_t>(deviceIndex) < copy.deviceLineKinds.size())
    copy.deviceLineKinds[static_cast<std::size_t>(deviceIndex)] = block.syncExtensions ? 1 : 0;
}

FormatItems FormatItemsOf(std::string_view ownName, const CodecFormat& own,
                          const std::vector<FormatChoice>& choices, const CodecFormat& held) {
  FormatItems items;
  items.names.emplace_back(ownName);
  items.formats.push_back(own);
  for (std::size_t k = 0; k < choices.size(); ++k) {
    items.names.push_back(choices[k].name);
    items.formats.push_back(choices[k].format);
    if (SameFamily(choices[k].format, held)) items.selected = static_cast<int>(k + 1);
  }
  if (items.selected == 0 && !SameFamily(own, held)) {
    items.names.push_back("Формат " + std::to_string(held.formatTag) + " (" + std::to_string(held.samplesPerSec) +
                          " Гц; " + std::to_string(held.bitsPerSample) + " бит; " +
                          (held.channels == 1 ? "Моно" : held.channels == 2 ? "Стерео" : std::to_string(held.channels)) +
                          ")");
    items.formats.push_back(held);
    items.selected = static_cast<int>(items.formats.size() - 1);
  }
  return items;
}

std::string MinuteSizeText(std::int64_t avgBytesPerSec) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(avgBytesPerSec) * 60.0 / 1024.0);
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::optional<std::int64_t> BoundedNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  auto n = ParseFieldNumber(text);
  if (!n || *n < min || *n > max) return std::nullopt;
  return n;
}

bool ExtensionsOnly(std::string_view serial) { return serial.size() >= 9 && serial[8] == 'C'; }

}  // namespace vl::console
