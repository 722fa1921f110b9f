#include "console/core/DeviceConfigForms.h"

#include <gtest/gtest.h>

#include "common/ConfigBlocks.h"

namespace vl::console {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

std::string Nul(std::size_t n) { return std::string(n, '\0'); }
std::string Head(char letter, const std::string& serial) { return std::string(1, letter) + Nul(1) + serial + Nul(15); }

// The block after "y" and the serial, parsed back by the blocks' own reader.
DeviceConfig SentConfig(const FormRequest& r) {
  EXPECT_TRUE(r.Ok()) << r.error << " " << r.errorEntry;
  EXPECT_EQ(r.bytes.size(), 32u + kProgramCommandSize);
  Bytes block(r.bytes.begin() + 32, r.bytes.end());
  auto c = ParseProgramCommand(block);
  EXPECT_TRUE(c);
  return c.value_or(DeviceConfig{});
}
QmsConfigHead SentHead(const FormRequest& r) {
  EXPECT_TRUE(r.Ok()) << r.error << " " << r.errorEntry;
  EXPECT_EQ(r.bytes.size(), 32u + kQmsConfigBlockSize);
  Bytes block(r.bytes.begin() + 32, r.bytes.end());
  auto c = ParseQmsConfigHead(block);
  EXPECT_TRUE(c);
  return c.value_or(QmsConfigHead{});
}

PanelFields Panel(int transfer) {
  PanelFields f;
  f.deviceMac = "02.1A.2B.3C.00.01";
  f.deviceIp = "192.168.1.10";
  f.receiverMac = "00.11.22.33.44.55";
  f.receiverIp = "192.168.1.1";
  f.srcPort = "5000";
  f.dstPort = "65535";
  f.transferIndex = transfer;
  return f;
}

TEST(PanelSave, SendsTheTypedConfiguration) {
  const std::string serial = "KORVID_QC1X0001";
  FormRequest r = PanelSaveRequest(serial, Panel(1));
  EXPECT_EQ(r.bytes.substr(0, 32), Head('y', serial));
  DeviceConfig c = SentConfig(r);
  EXPECT_EQ(c.deviceMac, (MacAddress{0x02, 0x1A, 0x2B, 0x3C, 0x00, 0x01}));
  EXPECT_EQ(c.deviceIp, (Ipv4Address{192, 168, 1, 10}));
  EXPECT_EQ(c.receiverMac, (MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(c.srcPort, 5000);
  EXPECT_EQ(c.dstPort, 65535);
  EXPECT_EQ(c.transferMode, 2);
  EXPECT_EQ(c.lineOptions, 0x0F);
}

TEST(PanelSave, UsbTakesEmptyFieldsAsZeroEthernetDoesNot) {
  PanelFields f;
  f.deviceMac = "02.1A.2B.3C.00.01";
  f.transferIndex = 0;
  DeviceConfig c = SentConfig(PanelSaveRequest("KORVID_QT4X0001", f));
  EXPECT_EQ(c.deviceIp, (Ipv4Address{0, 0, 0, 0}));
  EXPECT_EQ(c.srcPort, 0);
  EXPECT_EQ(c.transferMode, 1);
  f.transferIndex = 1;
  EXPECT_EQ(PanelSaveRequest("KORVID_QT4X0001", f).error, kInputErrorText);
}

// Out-of-range values are refused, not cut to their low bits; so is a save without a mode.
TEST(PanelSave, RefusesWhatWouldBeCut) {
  struct Case {
    const char* what;
    std::function<void(PanelFields&)> change;
  };
  const Case cases[] = {
      {"octet 300", [](PanelFields& f) { f.deviceIp = "192.168.1.300"; }},
      {"mac octet 100", [](PanelFields& f) { f.receiverMac = "00.11.22.33.44.100"; }},
      {"port 70000", [](PanelFields& f) { f.srcPort = "70000"; }},
      {"port -1", [](PanelFields& f) { f.dstPort = "-1"; }},
      {"port letters", [](PanelFields& f) { f.dstPort = "12a"; }},
      {"no mode", [](PanelFields& f) { f.transferIndex = -1; }},
      {"three octets", [](PanelFields& f) { f.receiverIp = "10.0.1"; }},
  };
  for (const Case& c : cases) {
    PanelFields f = Panel(1);
    c.change(f);
    FormRequest r = PanelSaveRequest("KORVID_QT4X0001", f);
    EXPECT_EQ(r.error, kInputErrorText) << c.what;
    EXPECT_TRUE(r.bytes.empty()) << c.what;
  }
}

TEST(PanelSave, QbxCarriesTheE1LineLengths) {
  PanelFields f = Panel(1);
  f.e1Line1Index = 1;
  f.e1Line2Index = 0;
  EXPECT_EQ(SentConfig(PanelSaveRequest("KORVID_QB1X0001", f)).lineOptions, 0x01);
  f.e1Line2Index = 1;
  EXPECT_EQ(SentConfig(PanelSaveRequest("KORVID_QB1X0001", f)).lineOptions, 0x03);
  // A reset keeps 0F, also for QBX.
  DeviceConfig reset = SentConfig(PanelResetRequest("KORVID_QB1X0001", "02.1A.2B.3C.00.01"));
  EXPECT_EQ(reset.lineOptions, 0x0F);
  EXPECT_EQ(reset.transferMode, 1);
  EXPECT_EQ(reset.receiverIp, (Ipv4Address{0, 0, 0, 0}));
}

NetworkFields Network() {
  NetworkFields f;
  f.deviceMac = "00.1A.2B.3C.4D.5E";
  f.deviceIp = "10.0.0.2";
  f.receiverMac = "00.11.22.33.44.55";
  f.receiverIp = "10.0.0.1";
  f.values = {"100", "200", "", "", "", "", "", "", "5520", "5521", "2000"};
  f.transferIndex = 1;
  f.protocolIndex = 1;
  return f;
}

TEST(NetworkSave, EmptyValuesGoAsFfff) {
  QmsConfigHead h = SentHead(NetworkSaveRequest("KORVID_QM000001", Network()));
  EXPECT_EQ(h.ports[0], 100);
  EXPECT_EQ(h.ports[2], 0xFFFF);
  EXPECT_EQ(h.srcPort, 5520);
  EXPECT_EQ(h.maxLength, 2000);
  EXPECT_EQ(h.transferMode, 2);
  EXPECT_EQ(h.protocol, 17);
}

TEST(NetworkSave, ChecksEachRuleWithItsText) {
  struct Case {
    const char* what;
    std::string serial;
    std::function<void(NetworkFields&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"port 65535 means empty", "KORVID_QM000001", [](NetworkFields& f) { f.values[0] = "65535"; }, kBadNumberText},
      {"letter", "KORVID_QM000001", [](NetworkFields& f) { f.values[2] = "x"; }, kBadNumberText},
      {"negative length", "KORVID_QM000001", [](NetworkFields& f) { f.values[10] = "-5"; }, kBadNumberText},
      {"ethernet without ip", "KORVID_QM000001", [](NetworkFields& f) { f.deviceIp = " "; }, kEnterDataText},
      {"q7y always ethernet", "KORVID_Q7YK0001",
       [](NetworkFields& f) { f.transferIndex = 0; f.receiverMac.clear(); }, kEnterDataText},
      {"octet 256", "KORVID_QM000001", [](NetworkFields& f) { f.receiverIp = "10.0.0.256"; }, kInputErrorText},
      {"no mode", "KORVID_QM000001", [](NetworkFields& f) { f.transferIndex = -1; }, kInputErrorText},
  };
  for (const Case& c : cases) {
    NetworkFields f = Network();
    c.change(f);
    EXPECT_EQ(NetworkSaveRequest(c.serial, f).error, c.text) << c.what;
  }
  // USB with every address empty sends zero addresses.
  NetworkFields usb = Network();
  usb.transferIndex = 0;
  usb.deviceIp = usb.receiverMac = usb.receiverIp = "";
  QmsConfigHead h = SentHead(NetworkSaveRequest("KORVID_QM000001", usb));
  EXPECT_EQ(h.deviceIp, (Ipv4Address{0, 0, 0, 0}));
  EXPECT_EQ(h.transferMode, 1);
}

TEST(NetworkReset, DefaultsOfEachFamily) {
  QmsConfigHead qms = SentHead(NetworkResetRequest("KORVID_QM000001", "00.1A.2B.3C.4D.5E"));
  EXPECT_EQ(qms.ports, (std::array<std::uint16_t, 8>{0, 65000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(qms.transferMode, 1);
  EXPECT_EQ(qms.srcPort, 5520);
  EXPECT_EQ(qms.dstPort, 5521);
  EXPECT_EQ(qms.maxLength, 2000);
  QmsConfigHead q7y = SentHead(NetworkResetRequest("KORVID_Q7YK0001", "00.1A.2B.3C.4D.5E"));
  EXPECT_EQ(q7y.ports, (std::array<std::uint16_t, 8>{0, 65000, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(q7y.transferMode, 2);
  EXPECT_EQ(NetworkResetFields(false).values[2], "");
  EXPECT_EQ(NetworkResetFields(true).values[2], "0");
}

TEST(ReadBack, PanelReplyFillsShownFields) {
  EXPECT_EQ(ReadConfigRequest("KORVID_QT4X0001"), Head('x', "KORVID_QT4X0001"));
  Bytes zero(45, 0);
  EXPECT_FALSE(DecodePanelRead(zero));
  Bytes r(45, 0);
  r[0] = 1;
  r[1] = 192, r[2] = 168, r[3] = 0, r[4] = 7;
  r[5] = 0xAA, r[10] = 0x0B;
  r[17] = 0x13, r[18] = 0x88;  // 5000; Dst Port 0 stays empty
  r[21] = 2;
  auto p = DecodePanelRead(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->deviceIp, "192.168.0.7");
  EXPECT_EQ(p->receiverMac, "AA.00.00.00.00.0B");
  EXPECT_EQ(p->receiverIp, "");
  EXPECT_EQ(p->srcPort, "5000");
  EXPECT_EQ(p->dstPort, "");
  EXPECT_EQ(p->transferIndex, 1);
  r[21] = 0;
  EXPECT_EQ(DecodePanelRead(r)->transferIndex, -1);  // no selection
}

TEST(ReadBack, NetworkReplyEmptiesOrKeepsUnsetValues) {
  Bytes r(45, 0);
  const char marker[] = "QMS-";
  std::copy(marker, marker + 4, r.begin());
  r[5] = 1;
  r[6] = 10, r[9] = 2;
  r[10] = 0x1A;
  r[20] = 1;
  for (std::size_t i = 23; i < 45; ++i) r[i] = 0xFF;
  r[29] = 0x00, r[30] = 0x50;  // Port1 80
  auto qms = DecodeNetworkRead(r, false);
  ASSERT_TRUE(qms);
  EXPECT_EQ(qms->deviceIp, "10.0.0.2");
  EXPECT_EQ(qms->receiverMac, "1A.00.00.00.00.00");
  EXPECT_EQ(qms->transferIndex, 0);
  EXPECT_EQ(qms->values[0], "80");
  EXPECT_EQ(qms->values[1], "");
  EXPECT_EQ(qms->values[8], "");
  auto q7y = DecodeNetworkRead(r, true);
  EXPECT_FALSE(q7y->transferIndex);
  EXPECT_FALSE(q7y->values[1]);  // left as typed
  EXPECT_FALSE(DecodeNetworkRead(Bytes(45, 0), false));
}

TEST(Levels, RangeZeroTo255) {
  const std::string serial = "KORVID_QB1X0001";
  EXPECT_EQ(WriteLevelsRequest(serial, "0", " 255 ").bytes, Head('k', serial) + "0 255" + Nul(5));
  for (auto [a, b] : {std::pair{"256", "1"}, {"1", "256"}, {"-1", "1"}, {"", "1"}, {"1", "x"}}) {
    FormRequest r = WriteLevelsRequest(serial, a, b);
    EXPECT_EQ(r.errorEntry, kBadInputEntry) << a << " " << b;
    EXPECT_TRUE(r.bytes.empty());
  }
  EXPECT_EQ(ReadLevelsRequest(serial), Head('p', serial));
}

TEST(LineMessages, DelaysZeroTo99) {
  const std::string serial = "KORVID_QT4X0001";
  std::array<std::string, 8> paths = {"/m/in1.wav", "", "", "", "/m/out1.wav", "", "", "/m/out4.wav"};
  FormRequest r = LineMessagesRequest(serial, paths, {"5", "", "", "99"});
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.bytes.size(), 32u + 8 * 502);
  auto slot = [&](int n) { return r.bytes.substr(32 + 502 * (n - 1), 502); };
  EXPECT_EQ(slot(1), "0" + Nul(1) + "/m/in1.wav" + Nul(490));
  EXPECT_EQ(slot(3), "0" + Nul(1) + Nul(500));  // cleared: the server deletes it
  EXPECT_EQ(slot(5).substr(0, 2), "5" + Nul(1));
  EXPECT_EQ(slot(8).substr(0, 2), "99");
  for (const char* bad : {"120", "300", "-1", "x"}) {
    FormRequest refused = LineMessagesRequest(serial, paths, {bad, "", "", "1"});
    EXPECT_EQ(refused.errorEntry, kBadInputEntry) << bad;
  }
  // A delay is needed only where an outgoing message is set.
  EXPECT_EQ(LineMessagesRequest(serial, paths, {"1", "", "", ""}).errorEntry, kBadInputEntry);
}

TEST(Details, PanelFamiliesHideUnsetValues) {
  DeviceDetailsPush p;
  p.serial = "KORVID_QB1X0001";
  p.deviceMac = "02.1A.2B.3C.00.01";
  p.deviceIp = "0.0.0.0";
  p.receiverMac = "00.00.00.00.00.00";
  p.receiverIp = "10.0.0.1";
  p.srcPort = "0";
  p.dstPort = "5000";
  p.transferMode = 2;
  p.e1LineLength = 2;
  DetailsView v = ViewOfDetails(p);
  EXPECT_EQ(v.deviceMac, p.deviceMac);
  EXPECT_EQ(v.deviceIp, "");
  EXPECT_EQ(v.receiverMac, "");
  EXPECT_EQ(v.receiverIp, "10.0.0.1");
  EXPECT_EQ(v.srcPort, "");
  EXPECT_EQ(v.dstPort, "5000");
  EXPECT_EQ(v.transferIndex, 1);
  EXPECT_EQ(v.e1Line1Index, 0);
  EXPECT_EQ(v.e1Line2Index, 1);

  p.serial = "KORVID_QM000001";
  p.protocol = 6;
  v = ViewOfDetails(p);
  EXPECT_EQ(v.deviceIp, "0.0.0.0");  // shown as it stands
  EXPECT_EQ(v.protocolIndex, 2);
  p.serial = "KORVID_Q7YK0001";
  v = ViewOfDetails(p);
  EXPECT_FALSE(v.transferIndex);
  EXPECT_FALSE(v.protocolIndex);
}

TEST(MacUnlockTest, ThirdDoubleClickWithinTenSecondsEach) {
  MacUnlock u;
  EXPECT_FALSE(u.DoubleClick(milliseconds(1000)));
  EXPECT_FALSE(u.DoubleClick(milliseconds(11000)));
  EXPECT_TRUE(u.DoubleClick(milliseconds(21000)));
  // 10001 ms apart starts again.
  EXPECT_FALSE(u.DoubleClick(milliseconds(22000)));
  EXPECT_FALSE(u.DoubleClick(milliseconds(32001)));
  EXPECT_FALSE(u.DoubleClick(milliseconds(33000)));
  EXPECT_TRUE(u.DoubleClick(milliseconds(34000)));
}

}  // namespace
}  // namespace vl::console
