#include "server/LoginReply.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/Password.h"
#include "server/DeviceSnapshots.h"

namespace vl::server {
namespace {

class Fields {
 public:
  Fields& Add(std::string_view text, std::size_t width) {
    bytes += PackField(text, width);
    return *this;
  }
  Fields& Num(std::int64_t value, std::size_t width) { return Add(std::to_string(value), width); }
  Fields& Flag(bool on) { return Add(on ? "1" : "0", 1); }
  std::string bytes;
};

std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

std::string RawText(std::span<const std::uint8_t> record, std::size_t at, std::size_t n) {
  std::string_view s(reinterpret_cast<const char*>(record.data()) + at, n);
  return std::string(s.substr(0, s.find('\0')));
}

char CharAt(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

struct Group {
  std::size_t count = 0;
  Fields fields;
  std::string Encoded() const { return PackField(std::to_string(count), 10) + fields.bytes; }
};

void ConfigEntry(Group& g, const std::string& serial, const ConfigSnapshot& c, bool marker) {
  ++g.count;
  g.fields.Add(serial, 30).Add(c.DeviceMac, 30).Add(c.DeviceIp, 30).Add(c.ReceiverMac, 30)
      .Add(c.ReceiverIp, 30).Add(c.SourcePort, 30).Add(c.DestinationPort, 30).Num(c.TransferMode, 2);
  if (marker) g.fields.Num(c.ConfigMarker, 2);
}

void AddLines(DeviceInventory& inv, const DeviceRecordView& rec, const std::string& serial,
              std::size_t count, char transferFlag) {
  DeviceFileKind kind = rec.Kind();
  for (std::size_t k = 0; k < count; ++k) {
    auto nameAt = LineNameOffset(kind, k);
    if (!nameAt) break;
    InventoryLine line;
    line.DeviceOnline = rec.Online();
    line.DeviceSerial = serial;
    line.TransferFlag = transferFlag;
    line.LineName = RawText(rec.Bytes(), *nameAt, kLineNameWidth);
    line.LineNumber = static_cast<std::uint8_t>(
        kind == DeviceFileKind::Qc ? (k / 2 + 1) * 10 + (k % 2 + 1) : k + 1);
    if (kind == DeviceFileKind::Qt) {
      auto mark = LineMarkOffset(kind, k);
      line.QtMark = mark && rec.Byte(*mark) == kMarkOn ? '0' : '1';
    }
    inv.Lines.push_back(std::move(line));
  }
}

}  // namespace

DeviceInventory ReadDeviceInventory(const std::string& folder) {
  DeviceInventory inv;
  Group qms, qt4, qbx, qcx, qb, qt, qc;
  auto serialOf = [](const DeviceRecordView& rec) { return RawText(rec.Bytes(), kSerialOffset, 15); };

  ForEachUsedRecord(folder, DeviceFileKind::Qb, [&](const DeviceRecordView& rec) {
    std::string serial = serialOf(rec);
    if (CharAt(serial, 10) == 'X') ConfigEntry(qbx, serial, ReadConfigSnapshot(folder, Trim(serial)), true);
    std::uint8_t m1 = *rec.Msk1(), m2 = *rec.Msk2();
    ++qb.count;
    qb.fields.Add(serial, 30);
    if (m1 == 0 && m2 == 0) qb.fields.Add("256", 3).Add("256", 3);
    else qb.fields.Num(m1, 3).Num(m2, 3);
    qb.fields.Add(std::string(1, *rec.SyncState()), 1).Flag(rec.SyncMark() != kMarkOff);
    AddLines(inv, rec, serial, LayoutOf(DeviceFileKind::Qb).lineSlots, '0');
  });
  ForEachUsedRecord(folder, DeviceFileKind::Qc, [&](const DeviceRecordView& rec) {
    std::string serial = serialOf(rec);
    if (CharAt(serial, 10) == 'X') ConfigEntry(qcx, serial, ReadConfigSnapshot(folder, Trim(serial)), false);
    ++qc.count;
    qc.fields.Add(serial, 30).Add("1", 1);  // QC-family lines are always extensions
    AddLines(inv, rec, serial, LayoutOf(DeviceFileKind::Qc).lineSlots, '0');
  });
  ForEachUsedRecord(folder, DeviceFileKind::Qt, [&](const DeviceRecordView& rec) {
    std::string serial = serialOf(rec);
    if (CharAt(serial, 9) == '4') {
      Qt4ConfigSnapshot s = ReadQt4Snapshot(folder, Trim(serial));
      ++qt4.count;
      qt4.fields.Add(serial, 30).Add(s.DeviceMac, 30).Add(s.DeviceIp, 30).Add(s.ReceiverMac, 30)
          .Add(s.ReceiverIp, 30).Add(s.SourcePort, 30).Add(s.DestinationPort, 30).Num(s.TransferMode, 2);
      for (const auto& m : s.LineMessage) qt4.fields.Add(m, 500);
      for (auto r : s.LineRepeat) qt4.fields.Num(r, 2);
    }
    ++qt.count;
    qt.fields.Add(serial, 30).Flag(rec.SyncMark() != kMarkOff);
    AddLines(inv, rec, serial, LayoutOf(DeviceFileKind::Qt).lineSlots, '0');
  });
  ForEachUsedRecord(folder, DeviceFileKind::Qms, [&](const DeviceRecordView& rec) {
    std::string serial = serialOf(rec);
    QmsConfigSnapshot s = ReadQmsSnapshot(folder, Trim(serial));
    ++qms.count;
    qms.fields.Add(serial, 30).Add(s.DeviceMac, 30).Add(s.DeviceIp, 30).Add(s.ReceiverMac, 30)
        .Add(s.ReceiverIp, 30).Num(s.TransferMode, 2).Num(s.Protocol, 2);
    for (const auto& w : s.QmsWord) qms.fields.Add(w, 30);
    for (const auto& p : s.QmsPort) qms.fields.Add(p, 30);
    // Mode 1 is USB, 2 the network; 3 follows the device's online state.
    char transfer = s.TransferMode == 1 ? '1'
                    : s.TransferMode == 3 && rec.Online() ? '1'
                                                          : '0';
    bool q7y = CharAt(serial, 8) == '7';
    AddLines(inv, rec, serial, q7y ? 1 : LayoutOf(DeviceFileKind::Qms).lineSlots, transfer);
  });
  inv.QmsGroup = qms.Encoded();
  inv.Qt4Group = qt4.Encoded();
  inv.QbxGroup = qbx.Encoded();
  inv.QcxGroup = qcx.Encoded();
  inv.QbGroup = qb.Encoded();
  inv.QtGroup = qt.Encoded();
  inv.QcGroup = qc.Encoded();
  return inv;
}

std::optional<std::size_t> FindLoginUser(const std::vector<UserData>& users, std::string_view name,
                                         std::string_view password) {
  for (std::size_t i = 0; i < users.size(); ++i) {
    const UserData& u = users[i];
    if (u.UserName != name || !u.Active) continue;
    if (VerifyPassword(u.Password, password)) return i;
  }
  return std::nullopt;
}

std::string EncodeLoginReply(const LoginSnapshot& s, const DeviceInventory& devices) {
  Fields f;
  f.Add("1", 1);
  f.Num(static_cast<std::int64_t>(s.LanguageNames.size()), 10);
  for (const auto& name : s.LanguageNames) f.Add(name, 30);
  f.Num(static_cast<std::int64_t>(s.AllLanguageTexts.size()), 10);
  for (const auto& text : s.AllLanguageTexts) f.Add(text, 90);

  const auto& set = s.Settings;
  f.Num(static_cast<std::int64_t>(set.Users.size()), 10);
  for (const auto& u : set.Users) {
    f.Add(u.UserName, 100).Add("", 100).Flag(u.Active).Flag(u.OnlineListening).Add(u.AllowedLines, 500)
        .Flag(u.ChangeSettings).Flag(u.DeleteRecords).Add(u.Description, 500);
  }

  f.Num(static_cast<std::int64_t>(devices.Lines.size()), 10);
  for (const auto& line : devices.Lines) {
    const std::string serial = Trim(line.DeviceSerial);
    bool busy = std::any_of(s.RecordingLines.begin(), s.RecordingLines.end(), [&](const RecordingLine& r) {
      return r.Line == line.LineNumber && Trim(r.DeviceSerial) == serial;
    });
    f.Flag(line.DeviceOnline).Add(line.DeviceSerial, 30).Add(std::string(1, line.TransferFlag), 1)
        .Add(line.LineName, 30).Flag(busy);
    const std::string name = Trim(line.LineName);
    const CtiLineCall* call = nullptr;
    for (auto it = s.CtiLineCalls.rbegin(); it != s.CtiLineCalls.rend() && !call; ++it) {
      std::string_view id = it->LineId;
      if (id.size() > 2) id.remove_prefix(2);
      if (Trim(id) == name) call = &*it;
    }
    if (call) f.Add("1", 1).Add(call->Number, 40).Add(call->ShownNumber, 40).Num(call->Direction, 2);
    else f.Add("0", 1);
    f.Add(std::string(1, line.QtMark), 1);
  }

  f.Flag(s.ServiceAutoStart).Flag(s.StartWithConsole).Flag(s.Trey);
  f.Add(set.StorageFolder, 500).Flag(set.DatabaseMode).Add(set.DatabaseFolder, 500).Add("1", 1)
      .Num(set.MinCallSeconds, 10).Num(set.KeepDays, 10).Num(set.FolderLimitPercent, 10)
      .Num(set.SyncMode, 10).Add(set.WinTariffFolder, 500).Num(set.RecordFilterMode, 10)
      .Add(set.ExceptNumbers, 500).Add(set.OnlyNumbers, 500).Num(set.SeparateTransferFiles ? 1 : 0, 10)
      .Flag(set.CtiLogging).Add(set.HiddenExtensions, 500);
  for (const WaveFormat* held : {&set.QtFileFormat, &set.OtherFileFormat}) {
    f.Num(held->formatTag, 10).Num(held->avgBytesPerSec, 10).Num(held->channels, 10)
        .Num(held->bitsPerSample, 10).Num(held->blockAlign, 10).Num(held->samplesPerSec, 10);
  }
  for (const auto* list : {&s.QtCodecs, &s.OtherCodecs}) {
    for (const auto& c : *list) {
      f.Add("yes", 3).Num(c.FormatTag, 10).Num(c.AvgBytesPerSec, 10).Num(c.Channels, 10)
          .Num(c.BitsPerSample, 10).Num(c.BlockAlign, 10).Num(c.SamplesPerSec, 10).Add(c.CodecName, 100);
    }
    f.Add("no", 3);
  }
  f.bytes += devices.QmsGroup;
  f.bytes += devices.Qt4Group;
  f.bytes += devices.QbxGroup;
  f.bytes += devices.QcxGroup;
  f.bytes += devices.QbGroup;
  f.bytes += devices.QtGroup;
  f.bytes += devices.QcGroup;
  f.Add(s.Sql.SqlServer, 50).Flag(s.Sql.WindowsAuth).Add(s.Sql.SqlUser, 50).Add("", 50);
  return std::move(f.bytes);
}

}  // namespace vl::server
