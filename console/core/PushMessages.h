// The server's pushes as the console reads them (texts in UTF-8).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace vl::console {

struct CallBeginPush {  // "b"
  std::string serial;
  std::string line;  // QC line codes already turned into line numbers
};

struct CallEndPush {  // "d"
  bool clearNumber = false;
  std::string serial;
  std::string line;
};

struct NewRecordPush {  // "a"; the records page takes it
  std::string serial, channel, lineName, dateTime, length, number, extensions, callerId, mark;
};

struct CallInfoPush {  // "c"
  std::string lineId, number, shownNumber;
  bool incoming = false;
};

struct NumberPush {  // "k"
  std::string serial, line, number, shownNumber;
  bool incoming = false;
};

// One device entry of "h"; each comes out as soon as it is complete.
struct DeviceStatePush {
  std::string serial;
  bool connected = false;
  int quality = 0;
  bool syncAlways = true;  // QC, QT and QMS entries
  std::string syncState;   // QB entries: '+' when synchronised

  bool Synced() const { return syncAlways || (!syncState.empty() && syncState[0] == '+'); }
};

struct DeviceListEnd {};  // after the fourth group of "h"

struct DeviceDetailsPush {  // "z"; MAC already rewritten from the serial (not for Q7Y)
  std::string serial, deviceMac, deviceIp, receiverMac, receiverIp;
  std::int64_t transferMode = 0, protocol = 0, e1LineLength = 0;
  std::string srcPort, dstPort, maxLength;
  std::array<std::string, 8> ports;
};

// The two streaming pushes: what follows the letter belongs to their own readers.
struct LiveAudioStart {};    // "e"
struct QueryResultStart {};  // "f"

struct IgnoredPush {  // "l", "m" and unknown letters
  char letter = 0;
};

using PushEvent = std::variant<CallBeginPush, CallEndPush, NewRecordPush, CallInfoPush, NumberPush,
                               DeviceStatePush, DeviceListEnd, DeviceDetailsPush, LiveAudioStart,
                               QueryResultStart, IgnoredPush>;

// The pushes that the console acknowledges with the field "1" once handled.
bool PushNeedsAck(char letter);

// "11".."42" of a QC device to line 1..8; other texts unchanged.
std::string QcCodeToLine(std::string_view code);

}  // namespace vl::console
