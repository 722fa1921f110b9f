// The server's answer to LoginRequest, read whole into plain values before the console
// applies any of it: a reply cut short or malformed gives an error and no data.
// Texts are UTF-8 here (CP1251 on the wire).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/FieldConnection.h"
#include "common/FormatResult.h"

namespace vl::console {

inline constexpr std::size_t kLanguageTextCount = 168;

struct Language {
  std::string name;
  std::vector<std::string> texts;  // exactly kLanguageTextCount once kept
};

struct UserRecord {
  std::string name;
  std::string password;  // the server sends it empty
  bool active = false;
  bool onlineListening = false;
  std::string allowedLines;
  bool changeSettings = false;
  bool deleteRecords = false;
  std::string description;
};

struct LineRecord {
  bool deviceOnline = false;
  std::string serial;
  std::string newDevice;
  std::string name;
  bool busy = false;
  bool hasCall = false;
  std::string number;
  std::string shownNumber;
  std::int64_t direction = 0;  // 0 outgoing
  std::string qtMark;
};

struct GeneralSettings {
  bool serviceAutoStart = false;
  bool startWithConsole = false;
  bool trey = false;
  std::string storageFolder;
  bool databaseMode = false;
  std::string databaseFolder;
  std::int64_t minCallSeconds = 0;
  std::int64_t keepDays = 0;
  std::int64_t folderLimitPercent = 0;
  std::int64_t syncMode = 0;
  std::string winTariffFolder;
  std::int64_t recordFilterMode = 0;
  std::string exceptNumbers;  // ";" on the wire stands for empty
  std::string onlyNumbers;
  bool separateTransferFiles = false;
  bool ctiLogging = false;
  std::string hiddenExtensions;
};

struct CodecFormat {
  std::int64_t formatTag = 0, avgBytesPerSec = 0, channels = 0, bitsPerSample = 0, blockAlign = 0,
               samplesPerSec = 0;
};

struct FormatChoice {
  CodecFormat format;
  std::string name;
};

// QMS and Q7Y.
struct NetworkDeviceEntry {
  std::string serial, deviceMac, deviceIp, receiverMac, receiverIp;
  std::int64_t transferMode = 0, protocol = 0;
  std::string srcPort, dstPort, maxLength;
  std::array<std::string, 8> ports;
};

// QT4, QBX and QCX; the messages only for QT4, the E1 lengths only for QBX.
struct PanelDeviceEntry {
  std::string serial, deviceMac, deviceIp, receiverMac, receiverIp, srcPort, dstPort;
  std::int64_t transferMode = 0;
  std::array<std::string, 4> inMessages, outMessages, messageDelays;
  std::int64_t e1LineLength = 0;
};

// QB (with levels), QT and QC.
struct SyncDeviceEntry {
  std::string serial;
  std::string msk1, msk2, syncState;
  bool extensions = false;  // SyncMark "1": the device's lines are extensions
};

struct SqlSettings {
  std::string server;
  bool windowsAuth = false;
  std::string user, password;
};

struct LoginReply {
  bool accepted = false;
  std::vector<Language> languages;  // complete ones only, in the server's order
  std::vector<UserRecord> users;
  std::vector<LineRecord> lines;
  GeneralSettings settings;
  CodecFormat qtFormat, otherFormat;
  std::vector<FormatChoice> qtChoices, otherChoices;
  std::vector<NetworkDeviceEntry> networkDevices;
  std::vector<PanelDeviceEntry> qt4Devices, qbxDevices, qcxDevices;
  std::vector<SyncDeviceEntry> qbDevices, qtDevices, qcDevices;
  SqlSettings sql;
};

// Reads the reply from its first byte (Result) to its last field. A refusal ("0") is an
// accepted read with accepted = false. Errors name the field where the reply broke off.
FormatResult<LoginReply> ReadLoginReply(FieldConnection& connection);

}  // namespace vl::console
