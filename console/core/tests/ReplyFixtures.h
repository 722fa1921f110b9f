// Byte fixtures of the server's login reply and pushes, written field by field from their
// layouts. Shared by the core tests and the window tests' loopback server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"
#include "console/core/LanguageTable.h"
#include "console/core/LoginReply.h"

namespace vl::console::test {

struct Wire {
  std::string bytes;
  Wire& F(std::string_view utf8, std::size_t width) {
    bytes += PackField(Utf8ToCp1251(utf8), width);
    return *this;
  }
  Wire& N(long long n, std::size_t width) { return F(std::to_string(n), width); }
  Wire& B(bool flag) { return F(flag ? "1" : "0", 1); }
};

// The language part is given as it travels: names, then every text in table order.
struct ReplyLanguages {
  std::vector<std::string> names;
  std::vector<std::string> wireTexts;
};

// Russian built-in texts and an English table whose texts are "EN <n>".
inline ReplyLanguages TwoLanguages() {
  ReplyLanguages l;
  l.names = {"Русский", "English"};
  for (std::size_t n = 0; n < kLanguageTextCount; ++n) {
    l.wireTexts.emplace_back(BuiltInTexts()[n]);
    l.wireTexts.push_back("EN " + std::to_string(n));
  }
  return l;
}

inline void WriteFormat(Wire& w, const CodecFormat& f) {
  w.N(f.formatTag, 10).N(f.avgBytesPerSec, 10).N(f.channels, 10).N(f.bitsPerSample, 10).N(f.blockAlign, 10)
      .N(f.samplesPerSec, 10);
}

inline void WritePanelHead(Wire& w, const PanelDeviceEntry& e) {
  w.F(e.serial, 30).F(e.deviceMac, 30).F(e.deviceIp, 30).F(e.receiverMac, 30).F(e.receiverIp, 30)
      .F(e.srcPort, 30).F(e.dstPort, 30).N(e.transferMode, 2);
}

inline std::string EncodeLoginReply(const LoginReply& r, const ReplyLanguages& languages) {
  Wire w;
  if (!r.accepted) return w.F("0", 1).bytes;
  w.F("1", 1);
  w.N(static_cast<long long>(languages.names.size()), 10);
  for (const auto& name : languages.names) w.F(name, 30);
  w.N(static_cast<long long>(languages.wireTexts.size()), 10);
  for (const auto& text : languages.wireTexts) w.F(text, 90);
  w.N(static_cast<long long>(r.users.size()), 10);
  for (const auto& u : r.users)
    w.F(u.name, 100).F(u.password, 100).B(u.active).B(u.onlineListening).F(u.allowedLines, 500)
        .B(u.changeSettings).B(u.deleteRecords).F(u.description, 500);
  w.N(static_cast<long long>(r.lines.size()), 10);
  for (const auto& l : r.lines) {
    w.B(l.deviceOnline).F(l.serial, 30).F(l.newDevice, 1).F(l.name, 30).B(l.busy).B(l.hasCall);
    if (l.hasCall) w.F(l.number, 40).F(l.shownNumber, 40).N(l.direction, 2);
    w.F(l.qtMark, 1);
  }
  const GeneralSettings& s = r.settings;
  w.B(s.serviceAutoStart).B(s.startWithConsole).B(s.trey).F(s.storageFolder, 500).B(s.databaseMode)
      .F(s.databaseFolder, 500).F("", 1).N(s.minCallSeconds, 10).N(s.keepDays, 10).N(s.folderLimitPercent, 10)
      .N(s.syncMode, 10).F(s.winTariffFolder, 500).N(s.recordFilterMode, 10)
      .F(s.exceptNumbers.empty() ? ";" : s.exceptNumbers, 500).F(s.onlyNumbers.empty() ? ";" : s.onlyNumbers, 500)
      .N(s.separateTransferFiles ? 1 : 0, 10).B(s.ctiLogging).F(s.hiddenExtensions, 500);
  WriteFormat(w, r.qtFormat);
  WriteFormat(w, r.otherFormat);
  for (const auto* list : {&r.qtChoices, &r.otherChoices}) {
    for (const auto& c : *list) {
      w.F("yes", 3);
      WriteFormat(w, c.format);
      w.F(c.name, 100);
    }
    w.F("no", 3);
  }
  w.N(static_cast<long long>(r.networkDevices.size()), 10);
  for (const auto& e : r.networkDevices) {
    w.F(e.serial, 30).F(e.deviceMac, 30).F(e.deviceIp, 30).F(e.receiverMac, 30).F(e.receiverIp, 30)
        .N(e.transferMode, 2).N(e.protocol, 2).F(e.srcPort, 30).F(e.dstPort, 30).F(e.maxLength, 30);
    for (const auto& p : e.ports) w.F(p, 30);
  }
  w.N(static_cast<long long>(r.qt4Devices.size()), 10);
  for (const auto& e : r.qt4Devices) {
    WritePanelHead(w, e);
    for (const auto& m : e.inMessages) w.F(m, 500);
    for (const auto& m : e.outMessages) w.F(m, 500);
    for (const auto& d : e.messageDelays) w.F(d, 2);
  }
  w.N(static_cast<long long>(r.qbxDevices.size()), 10);
  for (const auto& e : r.qbxDevices) {
    WritePanelHead(w, e);
    w.N(e.e1LineLength, 2);
  }
  w.N(static_cast<long long>(r.qcxDevices.size()), 10);
  for (const auto& e : r.qcxDevices) WritePanelHead(w, e);
  w.N(static_cast<long long>(r.qbDevices.size()), 10);
  for (const auto& e : r.qbDevices) w.F(e.serial, 30).F(e.msk1, 3).F(e.msk2, 3).F(e.syncState, 1).B(e.extensions);
  w.N(static_cast<long long>(r.qtDevices.size()), 10);
  for (const auto& e : r.qtDevices) w.F(e.serial, 30).B(e.extensions);
  w.N(static_cast<long long>(r.qcDevices.size()), 10);
  for (const auto& e : r.qcDevices) w.F(e.serial, 30).B(e.extensions);
  w.F(r.sql.server, 50).B(r.sql.windowsAuth).F(r.sql.user, 50).F(r.sql.password, 50);
  return w.bytes;
}

inline UserRecord User(std::string name, bool listen, bool settings) {
  UserRecord u;
  u.name = std::move(name);
  u.active = true;
  u.onlineListening = listen;
  u.changeSettings = settings;
  return u;
}

// Lines for every line of the device, named "<prefix><n>".
inline void AddDeviceLines(LoginReply& r, const std::string& serial, int count, bool online,
                           const std::string& prefix) {
  for (int n = 1; n <= count; ++n) {
    LineRecord l;
    l.deviceOnline = online;
    l.serial = serial;
    l.newDevice = "0";
    l.name = prefix.empty() ? std::string() : prefix + std::to_string(n);
    l.qtMark = "0";
    r.lines.push_back(l);
  }
}

// One device of each family, all online, with lines named after the family.
inline LoginReply EveryFamilyReply() {
  LoginReply r;
  r.accepted = true;
  r.users = {User("Administrator", false, false), User("operator", true, false)};
  AddDeviceLines(r, "KORVID_QT101603", 4, true, "qt");
  AddDeviceLines(r, "KORVID_QT4X0012", 4, true, "qt4-");
  AddDeviceLines(r, "KORVID_QC100001", 8, true, "qc");
  AddDeviceLines(r, "KORVID_QC1X0002", 8, false, "qcx");
  AddDeviceLines(r, "KORVID_QB100003", 30, true, "qb");
  AddDeviceLines(r, "KORVID_QB1X0001", 30, true, "qbx");
  AddDeviceLines(r, "KORVID_QM100004", 40, true, "qm");
  AddDeviceLines(r, "KORVID_Q7YK0005", 1, true, "q7y");
  r.settings.syncMode = 3;
  r.settings.storageFolder = "/srv/записи";
  r.qtFormat = {1, 8000, 1, 8, 1, 8000};
  r.otherFormat = {6, 16000, 2, 8, 2, 8000};
  r.qtChoices = {{{1, 8000, 1, 8, 1, 8000}, "PCM 8 бит"}};
  NetworkDeviceEntry qms;
  qms.serial = "KORVID_QM100004";
  qms.deviceMac = "00.11.22.33.44.55";
  qms.deviceIp = "192.168.0.20";
  qms.receiverMac = "AA.BB.CC.DD.EE.FF";
  qms.receiverIp = "192.168.0.2";
  qms.transferMode = 2;
  qms.protocol = 17;
  qms.srcPort = "5000";
  qms.dstPort = "5001";
  qms.maxLength = "1400";
  qms.ports = {"1", "2", "3", "4", "5", "6", "7", "8"};
  r.networkDevices.push_back(qms);
  PanelDeviceEntry qt4;
  qt4.serial = "KORVID_QT4X0012";
  qt4.deviceMac = "00.11.22.33.44.55";
  qt4.deviceIp = "0.0.0.0";
  qt4.transferMode = 1;
  qt4.inMessages = {"привет", "", "", ""};
  qt4.messageDelays = {"5", "0", "0", "0"};
  r.qt4Devices.push_back(qt4);
  PanelDeviceEntry qbx;
  qbx.serial = "KORVID_QB1X0001";
  qbx.deviceMac = "00.11.22.33.44.55";
  qbx.deviceIp = "10.0.0.7";
  qbx.transferMode = 2;
  qbx.e1LineLength = 2;
  r.qbxDevices.push_back(qbx);
  PanelDeviceEntry qcx;
  qcx.serial = "KORVID_QC1X0002";
  qcx.deviceMac = "00.11.22";
  qcx.transferMode = 1;
  r.qcxDevices.push_back(qcx);
  r.qbDevices = {{"KORVID_QB100003", "10", "20", "+", false}, {"KORVID_QB1X0001", "256", "256", "-", false}};
  r.qtDevices = {{"KORVID_QT101603", "", "", "", false}, {"KORVID_QT4X0012", "", "", "", true}};
  r.qcDevices = {{"KORVID_QC100001", "", "", "", true}, {"KORVID_QC1X0002", "", "", "", true}};
  r.sql.server = "db";
  return r;
}

// Pushes.
inline std::string CallBegin(std::string_view serial, std::string_view channel) {
  return Wire().F("b", 2).F(serial, 30).F(channel, 2).bytes;
}
inline std::string CallEnd(bool clear, std::string_view serial, std::string_view channel) {
  return Wire().F("d", 2).F(clear ? "1" : "0", 2).F(serial, 30).F(channel, 2).bytes;
}
inline std::string Number(std::string_view serial, std::string_view channel, std::string_view number,
                          std::string_view text, bool incoming) {
  return Wire().F("k", 2).F(serial, 30).F(channel, 2).F(number, 40).F(text, 30).F(incoming ? "1" : "0", 2).bytes;
}

}  // namespace vl::console::test
