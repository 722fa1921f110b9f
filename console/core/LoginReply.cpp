#include "console/core/LoginReply.h"

#include "common/ConsoleField.h"
#include "console/core/ConsoleRequests.h"

namespace vl::console {
namespace {

// No honest reply comes near this many entries of one list.
constexpr std::int64_t kMaxCount = 1'000'000;

struct BadField {
  std::string message;
};

class Reader {
 public:
  explicit Reader(FieldConnection& connection) : connection_(connection) {}

  std::string Text(const char* field, std::size_t width) {
    try {
      return FromWire(ReadField(connection_, width));
    } catch (const ConnectionError& e) {
      throw BadField{std::string("login reply cut short at ") + field + ": " + e.what()};
    }
  }
  bool Flag(const char* field) { return Text(field, 1) == "1"; }
  std::int64_t Number(const char* field, std::size_t width) {
    std::string text = Text(field, width);
    auto value = ParseFieldNumber(text);
    if (!value) throw BadField{std::string("login reply field ") + field + " is not a number: \"" + text + "\""};
    return *value;
  }
  std::int64_t Count(const char* field) {
    std::int64_t n = Number(field, 10);
    if (n < 0 || n > kMaxCount)
      throw BadField{std::string("login reply field ") + field + " is out of range: " + std::to_string(n)};
    return n;
  }

 private:
  FieldConnection& connection_;
};

CodecFormat ReadFormat(Reader& r) {
  CodecFormat f;
  f.formatTag = r.Number("FormatTag", 10);
  f.avgBytesPerSec = r.Number("AvgBytesPerSec", 10);
  f.channels = r.Number("Channels", 10);
  f.bitsPerSample = r.Number("BitsPerSample", 10);
  f.blockAlign = r.Number("BlockAlign", 10);
  f.samplesPerSec = r.Number("SamplesPerSec", 10);
  return f;
}

std::vector<FormatChoice> ReadChoices(Reader& r) {
  std::vector<FormatChoice> choices;
  for (;;) {
    if (choices.size() > static_cast<std::size_t>(kMaxCount))
      throw BadField{"login reply format list never ends"};
    if (r.Text("format marker", 3) == "no") return choices;
    FormatChoice c;
    c.format = ReadFormat(r);
    c.name = r.Text("CodecName", 100);
    choices.push_back(std::move(c));
  }
}

PanelDeviceEntry ReadPanelHead(Reader& r) {
  PanelDeviceEntry e;
  e.serial = r.Text("DeviceSerial", 30);
  e.deviceMac = r.Text("DeviceMac", 30);
  e.deviceIp = r.Text("DeviceIp", 30);
  e.receiverMac = r.Text("ReceiverMac", 30);
  e.receiverIp = r.Text("ReceiverIp", 30);
  e.srcPort = r.Text("SrcPort", 30);
  e.dstPort = r.Text("DstPort", 30);
  e.transferMode = r.Number("TransferMode", 2);
  return e;
}

SyncDeviceEntry ReadSyncEntry(Reader& r, bool withLevels) {
  SyncDeviceEntry e;
  e.serial = r.Text("DeviceSerial", 30);
  if (withLevels) {
    e.msk1 = r.Text("Msk1", 3);
    e.msk2 = r.Text("Msk2", 3);
    e.syncState = r.Text("SyncState", 1);
  }
  e.extensions = r.Text("SyncMark", 1) != "0";
  return e;
}

LoginReply ReadAll(Reader& r) {
  LoginReply reply;
  reply.accepted = r.Text("Result", 1) != "0";
  if (!reply.accepted) return reply;

  std::int64_t langCount = r.Count("LangCount");
  std::vector<Language> languages(static_cast<std::size_t>(langCount));
  for (auto& language : languages) language.name = r.Text("LangName", 30);
  std::int64_t textCount = r.Count("TextCount");
  for (std::int64_t k = 0; k < textCount; ++k) {
    std::string text = r.Text("Text", 90);
    if (langCount > 0) languages[static_cast<std::size_t>(k % langCount)].texts.push_back(std::move(text));
  }
  for (auto& language : languages)
    if (language.texts.size() == kLanguageTextCount) reply.languages.push_back(std::move(language));

  std::int64_t userCount = r.Count("UserCount");
  for (std::int64_t i = 0; i < userCount; ++i) {
    UserRecord u;
    u.name = r.Text("UserName", 100);
    u.password = r.Text("Password", 100);
    u.active = r.Flag("Active");
    u.onlineListening = r.Flag("OnlineListening");
    u.allowedLines = r.Text("AllowedLines", 500);
    u.changeSettings = r.Flag("ChangeSettings");
    u.deleteRecords = r.Flag("DeleteRecords");
    u.description = r.Text("Description", 500);
    reply.users.push_back(std::move(u));
  }

  std::int64_t lineCount = r.Count("LineCount");
  for (std::int64_t i = 0; i < lineCount; ++i) {
    LineRecord l;
    l.deviceOnline = r.Flag("DeviceOnline");
    l.serial = r.Text("DeviceSerial", 30);
    l.newDevice = r.Text("NewDevice", 1);
    l.name = r.Text("LineName", 30);
    l.busy = r.Flag("Busy");
    l.hasCall = r.Flag("HasCall");
    if (l.hasCall) {
      l.number = r.Text("Number", 40);
      l.shownNumber = r.Text("ShownNumber", 40);
      l.direction = r.Number("Direction", 2);
    }
    l.qtMark = r.Text("QtMark", 1);
    reply.lines.push_back(std::move(l));
  }

  GeneralSettings& s = reply.settings;
  s.serviceAutoStart = r.Flag("ServiceAutoStart");
  s.startWithConsole = r.Flag("StartWithConsole");
  s.trey = r.Flag("Trey");
  s.storageFolder = r.Text("StorageFolder", 500);
  s.databaseMode = r.Flag("DatabaseMode");
  s.databaseFolder = r.Text("DatabaseFolder", 500);
  r.Text("reserved", 1);
  s.minCallSeconds = r.Number("MinCallSeconds", 10);
  s.keepDays = r.Number("KeepDays", 10);
  s.folderLimitPercent = r.Number("FolderLimitPercent", 10);
  s.syncMode = r.Number("SyncMode", 10);
  s.winTariffFolder = r.Text("WinTariffFolder", 500);
  s.recordFilterMode = r.Number("RecordFilterMode", 10);
  s.exceptNumbers = r.Text("ExceptNumbers", 500);
  s.onlyNumbers = r.Text("OnlyNumbers", 500);
  if (s.exceptNumbers == ";") s.exceptNumbers.clear();
  if (s.onlyNumbers == ";") s.onlyNumbers.clear();
  s.separateTransferFiles = r.Number("SeparateTransferFiles", 10) != 0;
  s.ctiLogging = r.Flag("CtiLogging");
  s.hiddenExtensions = r.Text("HiddenExtensions", 500);
  reply.qtFormat = ReadFormat(r);
  reply.otherFormat = ReadFormat(r);
  reply.qtChoices = ReadChoices(r);
  reply.otherChoices = ReadChoices(r);

  std::int64_t n = r.Count("network device count");
  for (std::int64_t i = 0; i < n; ++i) {
    NetworkDeviceEntry e;
    e.serial = r.Text("DeviceSerial", 30);
    e.deviceMac = r.Text("DeviceMac", 30);
    e.deviceIp = r.Text("DeviceIp", 30);
    e.receiverMac = r.Text("ReceiverMac", 30);
    e.receiverIp = r.Text("ReceiverIp", 30);
    e.transferMode = r.Number("TransferMode", 2);
    e.protocol = r.Number("Protocol", 2);
    e.srcPort = r.Text("SrcPort", 30);
    e.dstPort = r.Text("DstPort", 30);
    e.maxLength = r.Text("MaxLength", 30);
    for (auto& port : e.ports) port = r.Text("Port", 30);
    reply.networkDevices.push_back(std::move(e));
  }
  n = r.Count("QT4 device count");
  for (std::int64_t i = 0; i < n; ++i) {
    PanelDeviceEntry e = ReadPanelHead(r);
    for (auto& m : e.inMessages) m = r.Text("InMessage", 500);
    for (auto& m : e.outMessages) m = r.Text("OutMessage", 500);
    for (auto& d : e.messageDelays) d = r.Text("MessageDelay", 2);
    reply.qt4Devices.push_back(std::move(e));
  }
  n = r.Count("QBX device count");
  for (std::int64_t i = 0; i < n; ++i) {
    PanelDeviceEntry e = ReadPanelHead(r);
    e.e1LineLength = r.Number("E1LineLength", 2);
    reply.qbxDevices.push_back(std::move(e));
  }
  n = r.Count("QCX device count");
  for (std::int64_t i = 0; i < n; ++i) reply.qcxDevices.push_back(ReadPanelHead(r));
  n = r.Count("QB device count");
  for (std::int64_t i = 0; i < n; ++i) reply.qbDevices.push_back(ReadSyncEntry(r, true));
  n = r.Count("QT device count");
  for (std::int64_t i = 0; i < n; ++i) reply.qtDevices.push_back(ReadSyncEntry(r, false));
  n = r.Count("QC device count");
  for (std::int64_t i = 0; i < n; ++i) reply.qcDevices.push_back(ReadSyncEntry(r, false));

  reply.sql.server = r.Text("SqlServer", 50);
  reply.sql.windowsAuth = r.Text("WindowsAuth", 1) == "1";
  reply.sql.user = r.Text("SqlUser", 50);
  reply.sql.password = r.Text("SqlPassword", 50);
  return reply;
}

}  // namespace

FormatResult<LoginReply> ReadLoginReply(FieldConnection& connection) {
  Reader reader(connection);
  try {
    return ReadAll(reader);
  } catch (const BadField& bad) {
    return FormatError{bad.message};
  }
}

}  // namespace vl::console
