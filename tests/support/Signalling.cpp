#include "tests/support/Signalling.h"

#include <cstdio>

namespace vl::test {
namespace {

std::string Hex(const std::string& text) {
  std::string out;
  char pair[3];
  for (unsigned char c : text) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    out += pair;
  }
  return out;
}

}  // namespace

std::string SipMessage(const std::string& startLine, const std::vector<std::string>& headers, const std::string& body) {
  std::string out = startLine + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return out;
}

std::string Sdp(std::uint16_t port) {
  return "v=0\r\no=- 2890844526 2890844526 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
         "m=audio " +
         std::to_string(port) +
         " RTP/AVP 8 0 18\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:18 G729/8000\r\n";
}

std::string SipInvite(const std::string& caller, const std::string& callee, std::uint16_t mediaPort,
                      const std::string& callerDisplay, const std::string& calleeDisplay) {
  auto named = [](const std::string& display, const std::string& user) {
    return (display.empty() ? "" : "\"" + display + "\" ") + "<sip:" + user + "@pbx.example.com>";
  };
  return SipMessage("INVITE sip:" + callee + "@pbx.example.com SIP/2.0",
                    {"Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK776asdhds", "Max-Forwards: 70",
                     "To: " + named(calleeDisplay, callee),
                     "From: " + named(callerDisplay, caller) + ";tag=1928301774",
                     "Call-ID: a84b4c76e66710@pc33.example.com", "CSeq: 314159 INVITE",
                     "Contact: <sip:" + caller + "@10.0.0.5>", "Content-Type: application/sdp"},
                    Sdp(mediaPort));
}

std::string SipBye(const std::string& by, const std::string& to) {
  return SipMessage("BYE sip:" + to + "@10.0.0.6 SIP/2.0",
                    {"Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKnashds7", "Max-Forwards: 70",
                     "From: <sip:" + by + "@pbx.example.com>;tag=8321234356",
                     "To: <sip:" + to + "@pbx.example.com>;tag=9fxced76sl",
                     "Call-ID: a84b4c76e66710@pc33.example.com", "CSeq: 231 BYE"});
}

FrameBytes H225Setup(const std::string& calling, const std::string& called, const Ip4& address,
                const std::vector<std::uint16_t>& ports) {
  FrameBytes q931{0x08, 0x02, 0x00, 0x01, 0x05};               // discriminator, call reference, SETUP
  FrameBytes bearer{0x04, 0x03, 0x88, 0x90, 0xA5};             // bearer capability
  q931.insert(q931.end(), bearer.begin(), bearer.end());
  q931.push_back(0x6C);                                   // calling party number
  q931.push_back(static_cast<std::uint8_t>(1 + calling.size()));
  q931.push_back(0x81);                                   // ISDN plan, octet 3 ends
  q931.insert(q931.end(), calling.begin(), calling.end());
  q931.push_back(0x70);                                   // called party number
  q931.push_back(static_cast<std::uint8_t>(1 + called.size()));
  q931.push_back(0x81);
  q931.insert(q931.end(), called.begin(), called.end());
  // User-user: the H.225.0 UUIE; its transport addresses are the four address octets and the
  // two port octets, as PER writes a TransportAddress's ipAddress.
  FrameBytes uuie{0x05, 0x20, 0x80, 0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x05};
  for (auto port : ports) {
    uuie.push_back(0x00);
    uuie.insert(uuie.end(), address.begin(), address.end());
    uuie.push_back(static_cast<std::uint8_t>(port >> 8));
    uuie.push_back(static_cast<std::uint8_t>(port));
  }
  uuie.insert(uuie.end(), {0x11, 0x00, 0x22, 0x33});
  q931.push_back(0x7E);
  q931.push_back(static_cast<std::uint8_t>(uuie.size() >> 8));
  q931.push_back(static_cast<std::uint8_t>(uuie.size()));
  q931.insert(q931.end(), uuie.begin(), uuie.end());

  FrameBytes out{0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x50, 0x18, 0xFF, 0xFF};  // TCP header, 8..19
  const std::size_t length = 4 + q931.size();
  FrameBytes tpkt{0x03, 0x00, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.insert(out.end(), tpkt.begin(), tpkt.end());
  out.insert(out.end(), q931.begin(), q931.end());
  return out;
}

std::string MgcpDigits(const std::string& digits) {
  return "RQNT 1201 aaln/1@gw1.example.net MGCP 1.0\r\nX: 0123456789AC\r\nS: dl/las(000000000000" + Hex(digits) +
         ")\r\n";
}

std::string MgcpRing(const std::string& callerId) {
  return "RQNT 1202 aaln/1@gw1.example.net MGCP 1.0\r\nX: 0123456789AD\r\nS: dis/lcdp(00000000), dis/lcdp(00000000" +
         Hex(callerId) + "), L/ring\r\n";
}

std::string MgcpDelete() { return "DLCX 1210 aaln/1@gw1.example.net MGCP 1.0\r\nC: A3C47F21456789F0\r\n"; }

}  // namespace vl::test
