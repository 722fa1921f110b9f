// The devices page's buttons: configuration save, read-back and reset of every configurable
// family, the panel toggles, the MAC field unlock, levels, line messages, the search button
// and the details push. Every request goes through the console's request path; the checks
// and the bytes are console/core/DeviceConfigForms.
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "common/Names.h"
#include "common/platform/Clock.h"
#include "common/platform/RootPath.h"
#include "console/MainWindow.h"
#include "console/MessageBox.h"
#include "console/core/ConsoleLog.h"
#include "console/core/DeviceConfigForms.h"
#include "console/core/LoginRules.h"
#include "console/core/ServerClient.h"

namespace vl::console {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string TextOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  return {};
}
void SetText(QWidget* w, const std::string& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(Q(text));
}
int IndexOf(QWidget* w) {
  auto* b = qobject_cast<QComboBox*>(w);
  return b ? b->currentIndex() : -1;
}
void SetIndex(QWidget* w, int index) {
  if (auto* b = qobject_cast<QComboBox*>(w)) b->setCurrentIndex(index >= 0 && index < b->count() ? index : -1);
}

bool Within(Pool pool, Pool first, Pool last) {
  return static_cast<int>(pool) >= static_cast<int>(first) && static_cast<int>(pool) <= static_cast<int>(last);
}

// A QT4, QCX, QBX or Q7Y block takes one slot of every pool of its family: the slot of its
// first control. QMS and QB controls are taken one by one.
Pool AnchorOf(Pool pool) {
  if (Within(pool, Pool::Q7yPanelButtons, Pool::Q7yDeleteButtons)) return Pool::Q7yPanelButtons;
  if (Within(pool, Pool::QbxTransferLabels, Pool::QbxResetButtons)) return Pool::QbxMacEdits;
  if (Within(pool, Pool::QcxPanelButtons, Pool::QcxResetButtons)) return Pool::QcxPanelButtons;
  if (Within(pool, Pool::Qt4PanelButtons, Pool::Qt4SaveMessagesButtons)) return Pool::Qt4PanelButtons;
  return pool;
}

struct PanelPools {
  Pool mac, ip, rmac, rip, src, dst, transfer;
  std::optional<Pool> e1a, e1b;
};
PanelPools PanelPoolsOf(char family) {
  switch (family) {
    case 'B':
      return {Pool::QbxMacEdits, Pool::QbxIpEdits, Pool::QbxReceiverMacEdits, Pool::QbxReceiverIpEdits,
              Pool::QbxSrcPortEdits, Pool::QbxDstPortEdits, Pool::QbxTransferBoxes, Pool::QbxE1Line1Boxes,
              Pool::QbxE1Line2Boxes};
    case 'C':
      return {Pool::QcxMacEdits, Pool::QcxIpEdits, Pool::QcxReceiverMacEdits, Pool::QcxReceiverIpEdits,
              Pool::QcxSrcPortEdits, Pool::QcxDstPortEdits, Pool::QcxTransferBoxes, {}, {}};
    default:
      return {Pool::Qt4MacEdits, Pool::Qt4IpEdits, Pool::Qt4ReceiverMacEdits, Pool::Qt4ReceiverIpEdits,
              Pool::Qt4SrcPortEdits, Pool::Qt4DstPortEdits, Pool::Qt4TransferBoxes, {}, {}};
  }
}

struct NetworkPools {
  Pool mac, ip, rmac, rip;
  std::array<Pool, 11> values;  // Port1..Port8, Src Port, Dst Port, Максимальная длина
  std::optional<Pool> transfer;
  Pool protocol;
};
NetworkPools NetworkPoolsOf(bool q7y) {
  if (q7y)
    return {Pool::Q7yMacEdits, Pool::Q7yIpEdits, Pool::Q7yReceiverMacEdits, Pool::Q7yReceiverIpEdits,
            {Pool::Q7yPort1Edits, Pool::Q7yPort2Edits, Pool::Q7yPort3Edits, Pool::Q7yPort4Edits, Pool::Q7yPort5Edits,
             Pool::Q7yPort6Edits, Pool::Q7yPort7Edits, Pool::Q7yPort8Edits, Pool::Q7ySrcPortEdits,
             Pool::Q7yDstPortEdits, Pool::Q7yMaxLengthEdits},
            {}, Pool::Q7yProtocolBoxes};
  return {Pool::QmsMacEdits, Pool::QmsIpEdits, Pool::QmsReceiverMacEdits, Pool::QmsReceiverIpEdits,
          {Pool::QmsPort1Edits, Pool::QmsPort2Edits, Pool::QmsPort3Edits, Pool::QmsPort4Edits, Pool::QmsPort5Edits,
           Pool::QmsPort6Edits, Pool::QmsPort7Edits, Pool::QmsPort8Edits, Pool::QmsSrcPortEdits,
           Pool::QmsDstPortEdits, Pool::QmsMaxLengthEdits},
          Pool::QmsTransferBoxes, Pool::QmsProtocolBoxes};
}

// The eight message slots of a QT4 panel, and the letters of their "+" and "-" buttons.
constexpr Pool kMessageEdits[8] = {Pool::Qt4InMessageEdits1,  Pool::Qt4InMessageEdits2,  Pool::Qt4InMessageEdits3,
                                   Pool::Qt4InMessageEdits4,  Pool::Qt4OutMessageEdits1, Pool::Qt4OutMessageEdits2,
                                   Pool::Qt4OutMessageEdits3, Pool::Qt4OutMessageEdits4};
constexpr Pool kPlusButtons[8] = {Pool::Qt4InPlusButtons1,  Pool::Qt4InPlusButtons2,  Pool::Qt4InPlusButtons3,
                                  Pool::Qt4InPlusButtons4,  Pool::Qt4OutPlusButtons1, Pool::Qt4OutPlusButtons2,
                                  Pool::Qt4OutPlusButtons3, Pool::Qt4OutPlusButtons4};
constexpr Pool kMinusButtons[8] = {Pool::Qt4InMinusButtons1,  Pool::Qt4InMinusButtons2,  Pool::Qt4InMinusButtons3,
                                   Pool::Qt4InMinusButtons4,  Pool::Qt4OutMinusButtons1, Pool::Qt4OutMinusButtons2,
                                   Pool::Qt4OutMinusButtons3, Pool::Qt4OutMinusButtons4};
constexpr Pool kDelayEdits[4] = {Pool::Qt4DelayEdits1, Pool::Qt4DelayEdits2, Pool::Qt4DelayEdits3,
                                 Pool::Qt4DelayEdits4};
constexpr Pool kMacEdits[5] = {Pool::QmsMacEdits, Pool::Q7yMacEdits, Pool::Qt4MacEdits, Pool::QbxMacEdits,
                               Pool::QcxMacEdits};

}  // namespace

// Set while a configuration request or its message runs: device state pushes that arrive in
// the meantime (a message box runs the event loop) are held, the last per device, and applied
// when it ends.
class MainWindow::ConfigBusyScope {
 public:
  explicit ConfigBusyScope(MainWindow& w) : w_(w) { w_.configBusy_ = true; }
  ~ConfigBusyScope() {
    w_.configBusy_ = false;
    auto held = std::move(w_.heldStates_);
    w_.heldStates_.clear();
    for (const auto& [serial, p] : held) w_.ApplyDeviceState(p.serial, p.connected, p.quality, p.Synced());
  }

 private:
  MainWindow& w_;
};

QWidget* MainWindow::Field(const std::string& serial, Pool pool) const {
  return devices_->Control(pool, devices_->SlotOf(serial, AnchorOf(pool)));
}

std::string MainWindow::SerialOfControl(Pool pool, int slot) const {
  return devices_->SerialAt(AnchorOf(pool), slot);
}

void MainWindow::ConnectDeviceButtons() {
  auto each = [this](Pool pool, auto handler) {
    const auto& controls = devices_->PoolControls(pool);
    for (int slot = 0; slot < static_cast<int>(controls.size()); ++slot)
      if (auto* b = qobject_cast<QAbstractButton*>(controls[static_cast<std::size_t>(slot)]))
        connect(b, &QAbstractButton::clicked, this, [this, pool, slot, handler] {
          const std::string serial = SerialOfControl(pool, slot);
          if (serial.size() == 15) (this->*handler)(serial);
        });
  };
  for (Pool p : {Pool::Qt4SaveButtons, Pool::QbxSaveButtons, Pool::QcxSaveButtons}) each(p, &MainWindow::PanelSaveClick);
  for (Pool p : {Pool::Qt4CancelButtons, Pool::QbxCancelButtons, Pool::QcxCancelButtons})
    each(p, &MainWindow::PanelCancelClick);
  for (Pool p : {Pool::Qt4ResetButtons, Pool::QbxResetButtons, Pool::QcxResetButtons})
    each(p, &MainWindow::PanelResetClick);
  for (Pool p : {Pool::QmsSaveButtons, Pool::Q7ySaveButtons}) each(p, &MainWindow::NetworkSaveClick);
  for (Pool p : {Pool::QmsCancelButtons, Pool::Q7yCancelButtons}) each(p, &MainWindow::NetworkCancelClick);
  for (Pool p : {Pool::QmsResetButtons, Pool::Q7yResetButtons}) each(p, &MainWindow::NetworkResetClick);
  for (Pool p : {Pool::Qt4PanelButtons, Pool::QcxPanelButtons, Pool::Q7yPanelButtons})
    each(p, &MainWindow::PanelToggleClick);
  for (Pool p : {Pool::DeviceDeleteButtons, Pool::Q7yDeleteButtons}) each(p, &MainWindow::DeleteDeviceClick);
  each(Pool::QbDetectButtons, &MainWindow::MskDetectClick);
  each(Pool::QbSaveMskButtons, &MainWindow::MskSaveClick);
  each(Pool::Qt4SaveMessagesButtons, &MainWindow::MessagesSaveClick);
  for (int n = 0; n < 8; ++n) {
    const auto& plus = devices_->PoolControls(kPlusButtons[n]);
    for (int slot = 0; slot < static_cast<int>(plus.size()); ++slot)
      connect(static_cast<QAbstractButton*>(plus[static_cast<std::size_t>(slot)]), &QAbstractButton::clicked, this,
              [this, n, slot] { MessageFileClick(SerialOfControl(Pool::Qt4PanelButtons, slot), n); });
    const auto& minus = devices_->PoolControls(kMinusButtons[n]);
    for (int slot = 0; slot < static_cast<int>(minus.size()); ++slot)
      connect(static_cast<QAbstractButton*>(minus[static_cast<std::size_t>(slot)]), &QAbstractButton::clicked, this,
              [this, n, slot] { SetText(devices_->Control(kMessageEdits[n], slot), ""); });
  }
  for (Pool p : kMacEdits)
    for (QWidget* w : devices_->PoolControls(p)) w->installEventFilter(this);
  if (auto* search = devices_->Content()->findChild<QPushButton*>("SearchButton"))
    connect(search, &QPushButton::clicked, this, &MainWindow::SearchDevices);
}

bool MainWindow::MacFieldDoubleClick(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick) return false;
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit == nullptr) return false;
  for (Pool p : kMacEdits)
    for (QWidget* w : devices_->PoolControls(p))
      if (w == edit) {
        if (macUnlock_.DoubleClick(SystemClock::Instance().Now())) edit->setReadOnly(false);
        return false;
      }
  return false;
}

void MainWindow::ShowRefusal(const FormRequest& request) {
  ShowMessage(this, request.errorEntry >= 0 ? Q(Entry(request.errorEntry)) : QString::fromUtf8(request.error));
}

// Sends a write; shows the failure texts. True when the device took it.
bool MainWindow::SendConfigWrite(const std::string& bytes) {
  std::string answer = SendRequestForAnswer(serverHost_, bytes, 2, kWriteConfigTimeout);
  if (answer[0] != 0) return true;
  ShowMessage(this, QString::fromUtf8(kWriteFailedText));
  return false;
}

// The same, a lost connection shown with its text.
bool MainWindow::SendConfigWriteShown(const std::string& bytes) {
  try {
    return SendConfigWrite(bytes);
  } catch (const ConnectionError& e) {
    ShowMessage(this, Q(e.what()));
    return false;
  }
}

void MainWindow::PanelSaveClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  const PanelPools p = PanelPoolsOf(serial[8]);
  PanelFields f;
  f.deviceMac = TextOf(Field(serial, p.mac));
  f.deviceIp = TextOf(Field(serial, p.ip));
  f.receiverMac = TextOf(Field(serial, p.rmac));
  f.receiverIp = TextOf(Field(serial, p.rip));
  f.srcPort = TextOf(Field(serial, p.src));
  f.dstPort = TextOf(Field(serial, p.dst));
  f.transferIndex = IndexOf(Field(serial, p.transfer));
  if (p.e1a) f.e1Line1Index = IndexOf(Field(serial, *p.e1a));
  if (p.e1b) f.e1Line2Index = IndexOf(Field(serial, *p.e1b));
  const FormRequest r = PanelSaveRequest(serial, f);
  if (!r.Ok()) return ShowRefusal(r);
  ConfigBusyScope busy(*this);
  SendConfigWriteShown(r.bytes);
}

// The device's configuration as the server reads it back; empty when the server is not reached,
// which every decoder refuses.
std::string MainWindow::ReadDeviceConfig(const std::string& serial) {
  try {
    return SendRequestForAnswer(serverHost_, ReadConfigRequest(serial), kConfigReadReplyBytes, kReadConfigTimeout);
  } catch (const ConnectionError& e) {
    Log("devices", serial + ": configuration read: " + e.what());
    return {};
  }
}

void MainWindow::PanelCancelClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  ConfigBusyScope busy(*this);
  const std::string answer = ReadDeviceConfig(serial);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
  auto read = DecodePanelRead(std::span(bytes, answer.size()));
  if (!read) return;
  const PanelPools p = PanelPoolsOf(serial[8]);
  SetText(Field(serial, p.ip), read->deviceIp);
  SetText(Field(serial, p.rmac), read->receiverMac);
  SetText(Field(serial, p.rip), read->receiverIp);
  SetText(Field(serial, p.src), read->srcPort);
  SetText(Field(serial, p.dst), read->dstPort);
  SetIndex(Field(serial, p.transfer), read->transferIndex);
}

void MainWindow::PanelResetClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  const PanelPools p = PanelPoolsOf(serial[8]);
  const FormRequest r = PanelResetRequest(serial, TextOf(Field(serial, p.mac)));
  if (!r.Ok()) return ShowRefusal(r);
  ConfigBusyScope busy(*this);
  if (!SendConfigWriteShown(r.bytes)) return;
  for (Pool pool : {p.ip, p.rmac, p.rip, p.src, p.dst}) SetText(Field(serial, pool), "");
  SetIndex(Field(serial, p.transfer), 0);
}

void MainWindow::NetworkSaveClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  const NetworkPools p = NetworkPoolsOf(serial[8] == '7');
  NetworkFields f;
  f.deviceMac = TextOf(Field(serial, p.mac));
  f.deviceIp = TextOf(Field(serial, p.ip));
  f.receiverMac = TextOf(Field(serial, p.rmac));
  f.receiverIp = TextOf(Field(serial, p.rip));
  for (std::size_t i = 0; i < 11; ++i) f.values[i] = TextOf(Field(serial, p.values[i]));
  if (p.transfer) f.transferIndex = IndexOf(Field(serial, *p.transfer));
  f.protocolIndex = IndexOf(Field(serial, p.protocol));
  ConfigBusyScope busy(*this);
  const FormRequest r = NetworkSaveRequest(serial, f);
  if (!r.Ok()) return ShowRefusal(r);
  try {
    SendConfigWrite(r.bytes);
  } catch (const ConnectionError& e) {
    Log("devices", serial + ": configuration write: " + e.what());
    ShowMessage(this, Q(Entry(kBadInputEntry)));
  }
}

void MainWindow::NetworkCancelClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  const bool q7y = serial[8] == '7';
  ConfigBusyScope busy(*this);
  const std::string answer = ReadDeviceConfig(serial);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.data());
  auto read = DecodeNetworkRead(std::span(bytes, answer.size()), q7y);
  if (!read) return ShowMessage(this, QString::fromUtf8(kNoDataText));
  const NetworkPools p = NetworkPoolsOf(q7y);
  SetText(Field(serial, p.ip), read->deviceIp);
  SetText(Field(serial, p.rmac), read->receiverMac);
  SetText(Field(serial, p.rip), read->receiverIp);
  if (p.transfer && read->transferIndex) SetIndex(Field(serial, *p.transfer), *read->transferIndex);
  for (std::size_t i = 0; i < 11; ++i)
    if (read->values[i]) SetText(Field(serial, p.values[i]), *read->values[i]);
}

void MainWindow::NetworkResetClick(const std::string& serial) {
  // The buttons are enabled only for users with the right; the Q7Y panel opens only for them.
  const bool q7y = serial[8] == '7';
  const NetworkPools p = NetworkPoolsOf(q7y);
  const FormRequest r = NetworkResetRequest(serial, TextOf(Field(serial, p.mac)));
  if (!r.Ok()) return;
  ConfigBusyScope busy(*this);
  if (!SendConfigWriteShown(r.bytes)) return;
  const NetworkFields shown = NetworkResetFields(q7y);
  SetText(Field(serial, p.ip), shown.deviceIp);
  SetText(Field(serial, p.rmac), shown.receiverMac);
  SetText(Field(serial, p.rip), shown.receiverIp);
  for (std::size_t i = 0; i < 11; ++i) SetText(Field(serial, p.values[i]), shown.values[i]);
  SetIndex(Field(serial, p.protocol), 0);
  if (p.transfer) SetIndex(Field(serial, *p.transfer), 0);
}

void MainWindow::PanelToggleClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  // At most one settings panel is open: the Q7Y ones among themselves, QT4 and QCX together.
  const bool q7y = serial[8] == '7';
  const std::vector<Pool> pools = q7y ? std::vector<Pool>{Pool::Q7yPanels} : std::vector<Pool>{Pool::Qt4Panels, Pool::QcxPanels};
  for (Pool pool : pools) {
    const auto& panels = devices_->PoolControls(pool);
    for (int slot = 0; slot < static_cast<int>(panels.size()); ++slot) {
      QWidget* panel = panels[static_cast<std::size_t>(slot)];
      if (SerialOfControl(pool, slot) != serial) {
        panel->hide();
        continue;
      }
      panel->setVisible(!panel->isVisible());
      if (panel->isVisible()) panel->raise();
    }
  }
  devices_->UpdateContentSize();
}

void MainWindow::MskDetectClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  bool named = false;
  for (const LineRow& row : lines_.Rows())
    if (row.serial == serial && !Trimmed(row.name).empty()) named = true;
  if (!named) return ShowMessage(this, Q(Entry(133)));
  std::string answer;
  try {
    answer = SendRequestForAnswer(serverHost_, ReadLevelsRequest(serial), 6, kReadValuesTimeout);
  } catch (const ConnectionError& e) {
    return ShowMessage(this, Q(e.what()));
  }
  const std::string value1 = Trimmed(answer.substr(0, 3).c_str()), value2 = Trimmed(answer.substr(3, 3).c_str());
  if (value1 == "256") return ShowMessage(this, Q(Entry(132)));
  SetText(Field(serial, Pool::QbMsk1Edits), value1);
  SetText(Field(serial, Pool::QbMsk2Edits), value2);
}

void MainWindow::MskSaveClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  const FormRequest r = WriteLevelsRequest(serial, TextOf(Field(serial, Pool::QbMsk1Edits)),
                                           TextOf(Field(serial, Pool::QbMsk2Edits)));
  if (!r.Ok()) return ShowRefusal(r);
  try {
    SendRequest(serverHost_, r.bytes, kDefaultTimeout);
  } catch (const ConnectionError& e) {
    Log("devices", serial + ": levels: " + e.what());
    ShowMessage(this, Q(Entry(kBadInputEntry)));
  }
}

void MainWindow::MessageFileClick(const std::string& serial, int slot) {
  // Only files of the message folder play; a console on the server's machine starts there.
  const QString folder = Q(RootPath(std::string(names::kManagerFolder) + "/" + std::string(names::kLineMessageFolder)));
  const QString file = QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("*.wav"));
  if (file.isEmpty()) return;
  SetText(Field(serial, kMessageEdits[slot]), file.toStdString());
}

void MainWindow::MessagesSaveClick(const std::string& serial) {
  std::array<std::string, 8> paths;
  std::array<std::string, 4> delays;
  for (int i = 0; i < 8; ++i) paths[static_cast<std::size_t>(i)] = TextOf(Field(serial, kMessageEdits[i]));
  for (int i = 0; i < 4; ++i) delays[static_cast<std::size_t>(i)] = TextOf(Field(serial, kDelayEdits[i]));
  const FormRequest r = LineMessagesRequest(serial, paths, delays);
  if (!r.Ok()) return ShowRefusal(r);
  try {
    SendRequest(serverHost_, r.bytes, kLineMessageTimeout);
  } catch (const ConnectionError& e) {
    Log("devices", serial + ": line messages: " + e.what());
    ShowMessage(this, Q(Entry(kBadInputEntry)));
  }
}

void MainWindow::DeleteDeviceClick(const std::string& serial) {
  if (!rights_.MayChangeSettings()) return;
  if (!AskYesNo(this, Q(Entry(135)), Q(Entry(136)))) return;
  try {
    SendRequest(serverHost_, DeleteDeviceRequest(serial), kDefaultTimeout);
  } catch (const ConnectionError& e) {
    ShowMessage(this, Q(e.what()));
    return;
  }
  devices_->RemoveDeviceBlock(serial);
  // A line that is listened to and goes with its device stops playing.
  if (lines_.RemoveDevice(serial).listenedLineRemoved) SwitchListening(true, false, {}, {}, true);
  if (lines_.RowCount() == 0) {
    linesPresent_ = false;
    devices_->ShowEmptyPage();
  } else {
    RefreshGrid();
  }
}

void MainWindow::ApplyDeviceDetails(const DeviceDetailsPush& push) {
  const std::string& serial = push.serial;
  if (serial.size() != 15) return;
  const char family = serial[8];
  const DetailsView v = ViewOfDetails(push);
  if (family == 'M' || family == '7') {
    const NetworkPools p = NetworkPoolsOf(family == '7');
    if (devices_->SlotOf(serial, p.ip) < 0) return;
    SetText(Field(serial, p.mac), v.deviceMac);
    SetText(Field(serial, p.ip), v.deviceIp);
    SetText(Field(serial, p.rmac), v.receiverMac);
    SetText(Field(serial, p.rip), v.receiverIp);
    for (std::size_t i = 0; i < 8; ++i) SetText(Field(serial, p.values[i]), v.ports[i]);
    SetText(Field(serial, p.values[8]), v.srcPort);
    SetText(Field(serial, p.values[9]), v.dstPort);
    SetText(Field(serial, p.values[10]), v.maxLength);
    if (p.transfer && v.transferIndex) SetIndex(Field(serial, *p.transfer), *v.transferIndex);
    if (v.protocolIndex) SetIndex(Field(serial, p.protocol), *v.protocolIndex);
    return;
  }
  // Plain QT, QB and QC devices have no fields; a QT needs the network mark.
  if (family != 'B' && family != 'C' && !(family == 'T' && serial[10] == 'X')) return;
  const PanelPools p = PanelPoolsOf(family);
  if (devices_->SlotOf(serial, p.ip) < 0) return;
  SetText(Field(serial, p.mac), v.deviceMac);
  SetText(Field(serial, p.ip), v.deviceIp);
  SetText(Field(serial, p.rmac), v.receiverMac);
  SetText(Field(serial, p.rip), v.receiverIp);
  SetText(Field(serial, p.src), v.srcPort);
  SetText(Field(serial, p.dst), v.dstPort);
  if (v.transferIndex) SetIndex(Field(serial, p.transfer), *v.transferIndex);
  if (p.e1a && v.e1Line1Index) SetIndex(Field(serial, *p.e1a), *v.e1Line1Index);
  if (p.e1b && v.e1Line2Index) SetIndex(Field(serial, *p.e1b), *v.e1Line2Index);
}

}  // namespace vl::console
