// The signalling parsers against messages written by hand from the RFCs and Q.931/H.225.0, and
// the IP call data they lead to.
#include "service/IpNumbers.h"

#include <gtest/gtest.h>

#include "common/IpCallRecord.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/Signalling.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Mac kPhoneMac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Ip4 kPhone{10, 0, 0, 5}, kPbx{10, 0, 0, 6};

// What a recorder forwards: the message and the call's two addresses behind it.
FrameBytes Forwarded(std::string_view message, const Ip4& a = kPhone, const Ip4& b = kPbx) {
  FrameBytes out = ToBytes(message);
  auto trailer = AddressTrailer(a, b);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

class IpNumbersTest : public ::testing::Test {
 protected:
  IpNumbersTest() {
    fs::create_directories(root_.ServiceDir());
    fs::create_directories(root_.ServerDir());
  }
  IpNumbers& Numbers() {
    if (!numbers_)
      numbers_ = std::make_unique<IpNumbers>(clock_, extensions_,
                                             IpNumbers::Folders{root_.ServiceDir(), root_.ServerDir()});
    return *numbers_;
  }
  void Sip(std::string_view message, const Mac& from = kPhoneMac) { Numbers().ParseSip(Forwarded(message), from); }
  std::vector<std::pair<std::string, std::string>> Calls() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : Numbers().Records()) out.emplace_back(r.Number, r.Name);
    return out;
  }
  std::optional<IpCallRecord> CallData(const fs::path& folder, int counter) {
    std::string bytes = ReadAll(folder / *IpCallFileName(counter));
    return ParseIpCallRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  std::size_t Files(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  InstallRoot root_;
  ManualClock clock_;
  std::vector<pai> extensions_;
  std::unique_ptr<IpNumbers> numbers_;
};

TEST_F(IpNumbersTest, SipTakesTheUsersOfFromAndToAndTheMediaPortOfTheOffer) {
  // Display names that spell "To" and "From", a To field before From.
  Sip(SipInvite("101", "202", 16384, "Tom From", "Tomas"));
  ASSERT_EQ(Numbers().Records().size(), 1u);
  const ipnumber& r = Numbers().Records()[0];
  EXPECT_EQ(r.Number, "101");
  EXPECT_EQ(r.Name, "202");
  EXPECT_EQ(r.Port, 16384);
  EXPECT_EQ(r.HardwareAddress, kPhoneMac);
  EXPECT_EQ(r.Address, (std::array<std::uint8_t, 4>{}));

  // The answer's offer of the same port updates the record; compact forms and sips/tel URIs.
  Sip(SipMessage("SIP/2.0 200 OK", {"f: <sips:7001@pbx;user=phone>;tag=1", "t: \"X\" <tel:+74951234567;phone-context=x>"},
                 Sdp(16384)));
  EXPECT_EQ(Calls(), (decltype(Calls()){{"7001", "+74951234567"}}));

  // A user longer than 40 characters is cut; a URI without a user names nobody.
  Sip(SipInvite(std::string(50, '9'), "303", 20000));
  EXPECT_EQ(Numbers().Records().back().Number, std::string(40, '9'));
  Sip(SipMessage("INVITE sip:pbx SIP/2.0", {"From: <sip:pbx.example.com>", "To: <sip:404@pbx>"}, Sdp(20002)));
  EXPECT_EQ(Numbers().Records().size(), 2u);
  // No audio offered, from a telephone that is no Q7Y: nothing.
  Sip(SipMessage("INVITE sip:505@pbx SIP/2.0", {"From: <sip:1@pbx>", "To: <sip:505@pbx>"}));
  EXPECT_EQ(Numbers().Records().size(), 2u);

  // A Q7Y's SIP needs no offer: its record is found by its hardware address.
  const Mac q7y = MakerHardwareAddress(kQ7yFamilyByte, 3);
  Sip(SipMessage("INVITE sip:606@pbx SIP/2.0", {"From: <sip:11@pbx>", "To: <sip:606@pbx>"}), q7y);
  Sip(SipMessage("INVITE sip:707@pbx SIP/2.0", {"From: <sip:12@pbx>", "To: <sip:707@pbx>"}), q7y);
  EXPECT_EQ(Calls().back(), (std::pair<std::string, std::string>{"12", "707"}));
  EXPECT_EQ(Numbers().Records().size(), 3u);
}

TEST_F(IpNumbersTest, AByeFromEitherPartyEndsTheCallAndOldRecordsAgeOut) {
  Sip(SipInvite("101", "202", 16384));
  Sip(SipInvite("103", "204", 16390));
  Sip(SipBye("202", "101"));  // the callee hangs up
  Sip(SipBye("103", "204"));  // the caller hangs up
  EXPECT_TRUE(Numbers().Records().empty());

  Sip(SipInvite("101", "202", 16384));
  clock_.Advance(59min);
  Sip(SipInvite("105", "206", 16400));
  clock_.Advance(2min);
  Sip(SipInvite("107", "208", 16402));
  EXPECT_EQ(Calls(), (decltype(Calls()){{"105", "206"}, {"107", "208"}}));

  // At most 1000 records: the oldest goes.
  for (int i = 0; i < 1001; ++i) Sip(SipInvite(std::to_string(1000 + i), "1", static_cast<std::uint16_t>(30000 + i)));
  EXPECT_EQ(Numbers().Records().size(), IpNumbers::kMaxRecords);
  EXPECT_EQ(Numbers().Records().front().Number, "1001");
}

TEST_F(IpNumbersTest, ShortAndLyingSignallingChangesNothingAndReadsNothingOutside) {
  const std::string invite = SipInvite("101", "202", 16384);
  for (std::size_t n = 0; n < invite.size(); n += 7) {
    FrameBytes cut(invite.begin(), invite.begin() + static_cast<std::ptrdiff_t>(n));
    Numbers().ParseSip(cut, kPhoneMac);
    Numbers().ParseMgcp(cut);
    Numbers().ParsePort1720(cut);
  }
  for (const auto& message : {MgcpDigits("55"), MgcpRing("7")}) {
    FrameBytes m = ToBytes(message);
    for (std::size_t n = 0; n <= m.size(); ++n) Numbers().ParseMgcp(std::span(m).first(n));
  }
  FrameBytes setup = H225Setup("101", "202", kPhone, {8000});
  for (std::size_t n = 0; n <= setup.size(); ++n) Numbers().ParsePort1720(std::span(setup).first(n));
  Numbers().ParseSip(Forwarded(SipInvite("101", "202", 16384).substr(0, 200) + "\r\n\r\nm=audio 99999 RTP"), kPhoneMac);
  EXPECT_TRUE(Numbers().Records().size() <= 40u);  // whatever was read made sense
  for (const auto& r : Numbers().Records()) EXPECT_LE(r.Number.size(), 40u);
}

TEST_F(IpNumbersTest, MgcpDigitsContinueOrReplaceTheNameRingsSetTheFlagAndDlcxEnds) {
  extensions_ = {{"10.0.0.5", "2001"}};
  Numbers().ParseMgcp(Forwarded(MgcpDigits("5"), kPbx, kPhone));
  Numbers().ParseMgcp(Forwarded(MgcpDigits("1"), kPbx, kPhone));
  ASSERT_EQ(Numbers().Records().size(), 1u);
  EXPECT_EQ(Numbers().Records()[0].Number, "2001");
  EXPECT_EQ(Numbers().Records()[0].Name, "51");
  EXPECT_EQ(Numbers().Records()[0].Flag, 0);
  Numbers().ParseMgcp(Forwarded(MgcpDigits("5553"), kPbx, kPhone));
  EXPECT_EQ(Numbers().Records()[0].Name, "5553");

  // Another phone, not in ipext.txt: its address is its extension; a ring gives caller ID.
  Numbers().ParseMgcp(Forwarded(MgcpRing("4951234567"), kPbx, Ip4{10, 0, 0, 9}));
  ASSERT_EQ(Numbers().Records().size(), 2u);
  EXPECT_EQ(Numbers().Records()[1].Number, "10.0.0.9");
  EXPECT_EQ(Numbers().Records()[1].Name, "4951234567");
  EXPECT_EQ(Numbers().Records()[1].Flag, 1);

  // DLCX of the first phone ends its record only.
  Numbers().ParseMgcp(Forwarded(MgcpDelete(), kPbx, kPhone));
  EXPECT_EQ(Calls(), (decltype(Calls()){{"10.0.0.9", "4951234567"}}));
}

TEST_F(IpNumbersTest, H225SetupGivesOneRecordPerTransportPort) {
  FrameBytes setup = H225Setup("4951234567", "2002", kPhone, {1720, 16500, 1720, 16502});
  auto trailer = AddressTrailer(kPhone, kPbx);
  setup.insert(setup.end(), trailer.begin(), trailer.end());
  Numbers().ParsePort1720(setup);
  ASSERT_EQ(Numbers().Records().size(), 3u);
  std::vector<std::uint16_t> ports;
  for (const auto& r : Numbers().Records()) {
    ports.push_back(r.Port);
    EXPECT_EQ(r.Number, "4951234567");
    EXPECT_EQ(r.Name, "2002");
  }
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{1720, 16500, 16502}));

  // A calling number followed by anything but the called party number gives no record.
  FrameBytes other = H225Setup("4951234567", "2002", kPhone, {16600});
  other[29 + 10] = 0x7E;
  other.insert(other.end(), trailer.begin(), trailer.end());
  Numbers().ParsePort1720(other);
  EXPECT_EQ(Numbers().Records().size(), 3u);
}

TEST_F(IpNumbersTest, CallDataReachesEachFolderOncePerNameAndAFailedWriteIsRetried) {
  Sip(SipInvite("101", "202", 16384));
  const std::string key = "18.12.2026 10 15 00";
  const std::string serial = "KORVID_QMS00007";
  ASSERT_EQ(Numbers().FindForAudio(kPhoneMac, 16384, 30000, kPhone, kPbx), 0u);
  Numbers().WriteIpCallData(key, 3, serial, 0);
  const IpCallRecord expected{key, serial, 4, "101", "202", false};
  EXPECT_EQ(CallData(root_.ServiceDir(), 0), expected);
  EXPECT_EQ(CallData(root_.ServerDir(), 0), expected);
  EXPECT_FALSE(Numbers().Unwritten(0));
  Numbers().WriteIpCallData(key, 3, serial, 0);
  EXPECT_EQ(Files(root_.ServiceDir()), 1u);

  // No recording yet (no start key): nothing is written, nothing counts as written.
  Sip(SipInvite("101", "303", 16384));
  Numbers().WriteIpCallData("", 3, serial, 0);
  EXPECT_EQ(Files(root_.ServiceDir()), 1u);

  // The server folder gone: the service folder is written, the server's is retried next time.
  fs::rename(root_.ServerDir(), root_.Path() / "away");
  Numbers().WriteIpCallData(key, 39, serial, 0);
  EXPECT_EQ(CallData(root_.ServiceDir(), 1)->name, "303");
  EXPECT_EQ(CallData(root_.ServiceDir(), 1)->channel, 40);
  EXPECT_TRUE(Numbers().Unwritten(0));
  fs::rename(root_.Path() / "away", root_.ServerDir());
  Numbers().WriteIpCallData(key, 39, serial, 0);
  EXPECT_EQ(Files(root_.ServerDir()), 2u);
  EXPECT_EQ(Files(root_.ServiceDir()), 2u);
}

TEST_F(IpNumbersTest, DialledDigitsReachTheConsolesEveryFiveSecondsAndCountersWrap) {
  Numbers().ParseMgcp(Forwarded(MgcpDigits("5"), kPbx, kPhone));
  const std::string key = "18.12.2026 10 15 00";
  auto index = Numbers().FindForAudio(kPhoneMac, 1, 2, kPbx, kPhone);
  ASSERT_EQ(index, 0u);
  Numbers().WriteIpCallData(key, 0, "KORVID_QMS00007", 0);
  EXPECT_EQ(Files(root_.ServiceDir()), 1u);
  EXPECT_EQ(Files(root_.ServerDir()), 0u);
  clock_.Advance(4999ms);
  Numbers().WriteIpCallData(key, 0, "KORVID_QMS00007", 0);
  EXPECT_EQ(Files(root_.ServerDir()), 0u);
  clock_.Advance(1ms);
  Numbers().WriteIpCallData(key, 0, "KORVID_QMS00007", 0);
  EXPECT_EQ(Files(root_.ServerDir()), 1u);

  // The 101st file of a folder takes the counter 0 again (the reader has deleted the first).
  for (int i = 0; i < 100; ++i) {
    Sip(SipInvite("101", std::to_string(i), 16384));
    fs::remove(root_.ServiceDir() / "ipcalldatas0");
    Numbers().WriteIpCallData(key, 0, "KORVID_QMS00007", 1);
  }
  EXPECT_EQ(CallData(root_.ServiceDir(), 0)->name, "99");
  EXPECT_EQ(CallData(root_.ServiceDir(), 99)->name, "98");
}

}  // namespace
}  // namespace vl::test
