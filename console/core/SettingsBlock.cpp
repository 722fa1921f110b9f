#include "console/core/SettingsBlock.h"

#include <cstdio>

#include "common/ConsoleField.h"
#include "common/SettingsBlock.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

bool SameFamily(const CodecFormat& a, const CodecFormat& b) {
  return a.formatTag == b.formatTag && a.avgBytesPerSec == b.avgBytesPerSec && a.channels == b.channels;
}

CodecFormatFields FieldsOf(const CodecFormat& f) {
  return {f.formatTag, f.avgBytesPerSec, f.channels, f.bitsPerSample, f.blockAlign, f.samplesPerSec};
}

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
  return copy;
}

FormatResult<std::string> BuildSaveSettingsRequest(const SettingsBlock& b) {
  const GeneralSettings& s = b.general;
  std::string error;
  // A text must come back whole from CP1251: the server stores nothing else.
  auto text = [&](const char* name, const std::string& utf8) {
    std::string bytes = Utf8ToCp1251(utf8);
    if (error.empty() && Cp1251ToUtf8(bytes) != utf8) error = std::string(name) + " holds a character the server cannot store";
    return bytes;
  };
  vl::SettingsBlock w;
  w.StartWithConsole = s.startWithConsole;
  w.Trey = s.trey;
  w.StorageFolder = text("StorageFolder", s.storageFolder);
  w.DatabaseMode = s.databaseMode;
  w.DatabaseFolder = text("DatabaseFolder", s.databaseFolder);
  w.MinCallSeconds = s.minCallSeconds;
  w.KeepDays = s.keepDays;
  w.FolderLimitPercent = s.folderLimitPercent;
  w.SyncMode = s.syncMode;
  w.SeparateTransferFiles = s.separateTransferFiles;
  w.CtiLogging = s.ctiLogging;
  w.HiddenExtensions = text("HiddenExtensions", s.hiddenExtensions);
  w.WinTariffFolder = text("WinTariffFolder", s.winTariffFolder);
  w.RecordFilterMode = s.recordFilterMode;
  // The server reads ";" as the empty list.
  w.ExceptNumbers = text("ExceptNumbers", s.exceptNumbers.empty() ? ";" : s.exceptNumbers);
  w.OnlyNumbers = text("OnlyNumbers", s.onlyNumbers.empty() ? ";" : s.onlyNumbers);
  w.QtFileFormat = FieldsOf(b.qtFormat);
  w.OtherFileFormat = FieldsOf(b.otherFormat);
  w.ServiceAutoStart = s.serviceAutoStart ? '1' : '0';
  w.SyncDevice = text("SyncDevice", b.syncDevice);
  w.SyncMark = b.syncExtensions;
  w.Sql = {text("SqlServer", b.sql.server), b.sql.windowsAuth, text("SqlUser", b.sql.user),
           text("SqlPassword", b.sql.password)};
  if (!error.empty()) return FormatError{error};
  return EncodeSaveSettingsRequest(w);
}

void ApplySaved(SettingsCopy& copy, const SettingsBlock& block) {
  copy.general = block.general;
  copy.qtFormat = block.qtFormat;
  copy.otherFormat = block.otherFormat;
  copy.sql = block.sql;
  copy.sql.password.clear();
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
