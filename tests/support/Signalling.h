// Signalling messages as telephones and exchanges send them, written by hand from RFC 3261 and
// RFC 4566 (SIP with its session description), ITU-T Q.931 and H.225.0 (call set-up behind
// TPKT, RFC 1006) and the call agent's MGCP requests; independent of the service's parsers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/NetFrames.h"

namespace vl::test {

// A SIP request or response: the start line, the header fields as given, Content-Length and
// the body. A header is "Name: value".
std::string SipMessage(const std::string& startLine, const std::vector<std::string>& headers,
                       const std::string& body = "");
// An INVITE from caller to callee with display names, offering audio on mediaPort.
std::string SipInvite(const std::string& caller, const std::string& callee, std::uint16_t mediaPort,
                      const std::string& callerDisplay = "Tom", const std::string& calleeDisplay = "");
// A BYE sent by `by` to `to` in the dialog (From is the sender).
std::string SipBye(const std::string& by, const std::string& to);
// The session description of RFC 4566 offering PCMA, PCMU and G.729 on port.
std::string Sdp(std::uint16_t port);

// The TCP payload of an H.225.0 SETUP as the data handed over from frame offset 42 holds it:
// the last 12 bytes of the 20-byte TCP header, TPKT, then Q.931 with bearer capability,
// calling party number, called party number, and a user-user element whose transport
// addresses carry address with each of ports.
FrameBytes H225Setup(const std::string& calling, const std::string& called, const Ip4& address,
                const std::vector<std::uint16_t>& ports);

// An MGCP notification request of the call agent's dialect: dialled digits, a caller-ID display
// shown on ring, a tone; the hexadecimal texts as it writes them.
std::string MgcpDigits(const std::string& digits);
std::string MgcpRing(const std::string& callerId);
std::string MgcpDelete();

}  // namespace vl::test
