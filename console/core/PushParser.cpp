#include "console/core/PushParser.h"

#include "common/ConsoleField.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/LoginRules.h"
#include "console/core/NewRecord.h"

namespace vl::console {
namespace {

struct Short {};
struct Bad {
  std::string message;
};

class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  std::string Text(std::size_t width) {
    if (bytes_.size() - pos_ < width) throw Short{};
    std::string text = FromWire(UnpackField(bytes_.substr(pos_, width)));
    pos_ += width;
    return text;
  }
  std::string_view Bytes(std::size_t width) {
    if (bytes_.size() - pos_ < width) throw Short{};
    std::string_view bytes = bytes_.substr(pos_, width);
    pos_ += width;
    return bytes;
  }
  std::int64_t Number(const char* field, std::size_t width) {
    std::string text = Text(width);
    auto value = ParseFieldNumber(text);
    if (!value) throw Bad{std::string(field) + " is not a number: \"" + text + "\""};
    return *value;
  }
  std::size_t Pos() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

char FamilyLetter(std::string_view serial) { return serial.size() > 8 ? serial[8] : '\0'; }

// Reads the message after its letter field; device entries go to `entries` as they complete.
void ParseBody(char letter, Cursor& c, std::vector<PushEvent>& entries, std::vector<PushEvent>& tail) {
  switch (letter) {
    case 'b': {
      CallBeginPush p;
      p.serial = c.Text(30);
      p.line = c.Text(2);
      if (FamilyLetter(p.serial) == 'C') p.line = QcCodeToLine(p.line);
      tail.emplace_back(std::move(p));
      return;
    }
    case 'd': {
      CallEndPush p;
      p.clearNumber = c.Text(2) == "1";
      p.serial = c.Text(30);
      p.line = c.Text(2);
      if (FamilyLetter(p.serial) == 'C') p.line = QcCodeToLine(p.line);
      tail.emplace_back(std::move(p));
      return;
    }
    case kNewRecordPushLetter:
      tail.emplace_back(NewRecordPushOfWire(*DecodeNewRecordPushFields(c.Bytes(kNewRecordPushFieldsSize))));
      return;
    case 'c': {
      CallInfoPush p;
      p.lineId = c.Text(30);
      p.number = c.Text(40);
      p.shownNumber = c.Text(40);
      p.incoming = c.Text(2) == "1";
      tail.emplace_back(std::move(p));
      return;
    }
    case 'k': {
      NumberPush p;
      p.serial = c.Text(30);
      p.line = c.Text(2);
      p.number = c.Text(40);
      p.shownNumber = c.Text(30);
      p.incoming = c.Text(2) == "1";
      tail.emplace_back(std::move(p));
      return;
    }
    case 'h': {
      for (int group = 0; group < 4; ++group) {
        std::int64_t count = c.Number("Count", 10);
        if (count < 0) throw Bad{"negative device count"};
        for (std::int64_t i = 0; i < count; ++i) {
          DeviceStatePush e;
          e.serial = c.Text(16);
          e.connected = c.Text(1) == "1";
          if (group < 3) {
            e.quality = static_cast<int>(c.Number("Value", 3));
          } else {
            e.quality = 100;
          }
          if (group == 2) {
            e.syncAlways = false;
            e.syncState = c.Text(1);
          }
          entries.emplace_back(std::move(e));
        }
      }
      tail.emplace_back(DeviceListEnd{});
      return;
    }
    case 'z': {
      DeviceDetailsPush p;
      p.serial = c.Text(30);
      char family = FamilyLetter(p.serial);
      bool network = family == 'M' || family == '7';
      p.deviceMac = c.Text(30);
      p.deviceIp = c.Text(30);
      p.receiverMac = c.Text(30);
      p.receiverIp = c.Text(30);
      p.transferMode = c.Number("TransferMode", 2);
      if (network) p.protocol = c.Number("Protocol", 2);
      p.srcPort = c.Text(30);
      p.dstPort = c.Text(30);
      if (network) {
        p.maxLength = c.Text(30);
        for (auto& port : p.ports) port = c.Text(30);
      }
      if (family == 'B' || family == 'C') p.e1LineLength = c.Number("E1LineLength", 2);
      if (family != '7') {
        if (auto mac = DerivedMac(p.deviceMac, p.serial)) p.deviceMac = *mac;
      }
      tail.emplace_back(std::move(p));
      return;
    }
    case 'e':
      tail.emplace_back(LiveAudioStart{});
      return;
    case 'f':
      tail.emplace_back(QueryResultStart{});
      return;
    default:
      tail.emplace_back(IgnoredPush{letter});
      return;
  }
}

}  // namespace

bool PushNeedsAck(char letter) {
  return letter == 'b' || letter == 'd' || letter == 'a' || letter == 'c' || letter == 'h';
}

std::string QcCodeToLine(std::string_view code) {
  if (code.size() == 2 && code[0] >= '1' && code[0] <= '4' && code[1] >= '1' && code[1] <= '2')
    return std::to_string(2 * (code[0] - '1') + (code[1] - '0'));
  return std::string(code);
}

PushParser::State PushParser::Feed(std::string_view bytes, std::vector<PushEvent>& events) {
  if (state_ != State::NeedMore) {
    buffer_.append(bytes);
    return state_;
  }
  buffer_.append(bytes);
  if (buffer_.size() > kMaxMessage) {
    error_ = "push longer than " + std::to_string(kMaxMessage) + " bytes";
    return state_ = State::Failed;
  }
  if (buffer_.size() < 2) return state_;
  letter_ = buffer_[0];

  // Each pass reads the message from its start; messages are small, and a pass that runs
  // out of bytes hands out only the device entries that no earlier pass did.
  std::vector<PushEvent> entries, tail;
  Cursor cursor(std::string_view(buffer_).substr(2));
  try {
    ParseBody(letter_, cursor, entries, tail);
  } catch (const Short&) {
    for (std::size_t i = entriesOut_; i < entries.size(); ++i) events.push_back(std::move(entries[i]));
    entriesOut_ = entries.size();
    return state_;
  } catch (const Bad& bad) {
    for (std::size_t i = entriesOut_; i < entries.size(); ++i) events.push_back(std::move(entries[i]));
    entriesOut_ = entries.size();
    error_ = std::string("push \"") + letter_ + "\": " + bad.message;
    return state_ = State::Failed;
  }
  for (std::size_t i = entriesOut_; i < entries.size(); ++i) events.push_back(std::move(entries[i]));
  entriesOut_ = entries.size();
  for (auto& e : tail) events.push_back(std::move(e));
  consumed_ = 2 + cursor.Pos();
  return state_ = State::Done;
}

std::string PushParser::TakeRemainder() {
  std::string rest = consumed_ < buffer_.size() ? buffer_.substr(consumed_) : std::string();
  buffer_.resize(std::min(consumed_, buffer_.size()));
  return rest;
}

}  // namespace vl::console
