#include "common/SettingsBlock.h"

#include <limits>

#include "common/CommandField.h"
#include "common/ConsoleField.h"

namespace vl {

const std::array<std::size_t, kSettingsBlockFields> kSettingsBlockWidths = {
    1, 1, 500, 1, 500, 10, 10, 10, 1, 1, 1, 500, 500, 1, 500, 500,  // 1 .. 16
    10, 10, 10, 10, 10, 10,                                          // 17 .. 22
    10, 10, 10, 10, 10, 10,                                          // 23 .. 28
    1, 30, 1, 50, 1, 50, 50,                                         // 29 .. 35
};

namespace {

// Strict conversion to a 32-bit integer, as the page's numbers were always converted.
std::optional<std::int32_t> Number(const std::string& text) {
  auto n = ParseFieldNumber(text);
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// Collects the fields in order, each at the width of its place; the first one that cannot
// travel whole spoils the request.
class BlockWriter {
 public:
  BlockWriter() : out_(PackField(std::string(1, kSaveSettingsCommand), kCommandFieldWidth)) {}

  void Text(const char* name, const std::string& bytes) {
    const std::size_t width = kSettingsBlockWidths[field_++];
    if (!error_.empty()) return;
    if (bytes.size() > width) {
      error_ = std::string(name) + " is longer than its " + std::to_string(width) + " bytes";
      return;
    }
    out_ += PackField(bytes, width);
  }
  void Flag(const char* name, bool on) { Text(name, on ? "1" : "0"); }
  void Number(const char* name, std::int64_t n) {
    std::string text = std::to_string(n);
    if (error_.empty() && (n < 0 || text.size() > kSettingsBlockWidths[field_])) {
      error_ = std::string(name) + " is out of range";
    }
    Text(name, text);
  }
  void Format(const char* name, const CodecFormatFields& f) {
    for (std::int64_t n : f) Number(name, n);
  }

  FormatResult<std::string> Result() && {
    if (!error_.empty()) return FormatError{error_};
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string error_;
  std::size_t field_ = 0;
};

}  // namespace

FormatResult<std::string> EncodeSaveSettingsRequest(const SettingsBlock& b) {
  BlockWriter w;
  w.Flag("StartWithConsole", b.StartWithConsole);
  w.Flag("Trey", b.Trey);
  w.Text("StorageFolder", b.StorageFolder);
  w.Flag("DatabaseMode", b.DatabaseMode);
  w.Text("DatabaseFolder", b.DatabaseFolder);
  w.Number("MinCallSeconds", b.MinCallSeconds);
  w.Number("KeepDays", b.KeepDays);
  w.Number("FolderLimitPercent", b.FolderLimitPercent);
  w.Number("SyncMode", b.SyncMode);
  w.Flag("SeparateTransferFiles", b.SeparateTransferFiles);
  w.Flag("CtiLogging", b.CtiLogging);
  w.Text("HiddenExtensions", b.HiddenExtensions);
  w.Text("WinTariffFolder", b.WinTariffFolder);
  w.Number("RecordFilterMode", b.RecordFilterMode);
  w.Text("ExceptNumbers", b.ExceptNumbers);
  w.Text("OnlyNumbers", b.OnlyNumbers);
  w.Format("QtFileFormat", b.QtFileFormat);
  w.Format("OtherFileFormat", b.OtherFileFormat);
  w.Text("ServiceAutoStart", b.ServiceAutoStart);
  w.Text("SyncDevice", b.SyncDevice);
  w.Flag("SyncMark", b.SyncMark);
  w.Text("SqlServer", b.Sql.SqlServer);
  w.Flag("WindowsAuth", b.Sql.WindowsAuth);
  w.Text("SqlUser", b.Sql.SqlUser);
  w.Text("SqlPassword", b.Sql.SqlPassword);
  return std::move(w).Result();
}

std::optional<SettingsBlock> ParseSettingsBlock(std::span<const std::string, kSettingsBlockFields> f) {
  SettingsBlock b;
  b.StartWithConsole = f[0] == "1";
  b.Trey = f[1] == "1";
  b.StorageFolder = f[2];
  b.DatabaseFolder = f[4];
  b.HiddenExtensions = f[11];
  b.WinTariffFolder = f[12];
  b.ExceptNumbers = f[14];
  b.OnlyNumbers = f[15];

  // Fields 4, 6 .. 11, 14, 17 .. 28 and 33 are numbers; one bad number spoils the page.
  std::array<std::int32_t, 35> n{};
  for (std::size_t i : {3, 5, 6, 7, 8, 9, 10, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 32}) {
    auto v = Number(f[i]);
    if (!v) return std::nullopt;
    n[i] = *v;
  }
  // The one-byte settings keep the low byte of their number.
  b.DatabaseMode = (n[3] & 0xFF) != 0;
  b.MinCallSeconds = n[5];
  b.KeepDays = n[6];
  b.FolderLimitPercent = n[7];
  b.SyncMode = n[8];
  b.SeparateTransferFiles = (n[9] & 0xFF) != 0;
  b.CtiLogging = (n[10] & 0xFF) != 0;
  b.RecordFilterMode = n[13];
  for (std::size_t k = 0; k < 6; ++k) {
    b.QtFileFormat[k] = n[16 + k];
    b.OtherFileFormat[k] = n[22 + k];
  }
  b.ServiceAutoStart = f[28];
  b.SyncDevice = f[29];
  b.SyncMark = f[30] == "1";
  b.Sql.SqlServer = f[31];
  b.Sql.WindowsAuth = n[32] != 0;
  b.Sql.SqlUser = f[33];
  b.Sql.SqlPassword = f[34];
  return b;
}

std::optional<SettingsBlock> ReadSettingsBlock(FieldConnection& connection) {
  std::array<std::string, kSettingsBlockFields> fields;
  for (std::size_t i = 0; i < kSettingsBlockFields; ++i) fields[i] = ReadField(connection, kSettingsBlockWidths[i]);
  return ParseSettingsBlock(fields);
}

}  // namespace vl
