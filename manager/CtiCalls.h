// The telephony intake's own tables: the calls the monitor reported and has not ended, and the
// rows that pairing made of them, waiting for publication into the call table.
//
// The monitor reports one PBX call as a call on each line it touches (trunk 'C', extension 'E',
// group 'G', other internal line 'D'; the first letter of the line's name), all with one call
// identifier. A new call, a changed identifier or a group call resolved to one extension runs
// the pairing step on that entry: it relates the entries of one call and turns each related
// pair into a pending row (trunk line, extension, number or "incoming" with the caller, and a
// transfer flag when the call goes on to a further extension of a trunk line already
// announced). The rows of a line are published when the line's call ends or a transfer on it
// flushes them, once they have stood for more than kPublishDelay; a row replaced sooner goes.
//
// In DcMode (set for good by the first call on a line named "DC...") the monitor reports every
// call again and again: entries are appended, matched at their end by line and parties, and
// never paired.
//
// Bounds: every table is capped and aged (kMaxCallAge, the caps below); an entry that goes so
// is logged. The pairing rules never see the difference for calls shorter than the age.
//
// One thread (CtiTh) works these tables; only the call table it publishes into is shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CtiEventRecord.h"
#include "common/platform/Clock.h"
#include "manager/CallInfoTables.h"

namespace vl {

// The monitor's calls as tables hold them.
struct CtiCall {
  std::string line;
  std::string callId;
  std::string caller;  // "number name", or a fixed text for a withheld number
  std::string called;
  std::chrono::milliseconds arrived{0};
};

struct PendingCtiRow {
  std::string line;
  std::string extension;
  std::string number;  // "incoming" for an incoming call
  std::string callerId;
  std::int32_t flag = 0;
  std::chrono::milliseconds ticks{0};
};

// A text of one of the line and identifier lists, with when it came.
struct CtiListEntry {
  std::string text;
  std::chrono::milliseconds arrived{0};
};

class CtiCalls {
 public:
  // Longer than any call lasts: an entry of this age has lost its end.
  static constexpr std::chrono::hours kMaxCallAge{24};
  static constexpr std::size_t kMaxCalls = 2000;
  static constexpr std::size_t kMaxPendingRows = 2000;
  static constexpr std::size_t kMaxListEntries = 2000;  // each of the three lists
  static constexpr std::chrono::milliseconds kPublishDelay{1000};

  struct Hooks {
    // Whether published rows are written to VLCti.log (read at each publication).
    std::function<bool()> ctiLogging;
    // One VLCti.log line as built (CP1251, line feed included).
    std::function<void(const std::string& line)> ctiLog;
    // One message for VLManager.log (UTF-8).
    std::function<void(const std::string& message)> log;
  };

  CtiCalls(CallInfoTables& tables, Clock& clock, Hooks hooks);

  // The three kinds of event whose fields matter; the others change nothing.
  void CallData(const CtiEventFields& fields);
  void ChangeData(const CtiEventFields& fields);
  void DeleteData(const CtiEventFields& fields);

  bool DcMode() const { return dcMode_; }
  const std::vector<CtiCall>& Calls() const { return calls_; }
  const std::vector<PendingCtiRow>& Pending() const { return pending_; }
  const std::vector<CtiListEntry>& OutgoingLines() const { return outgoing_; }
  const std::vector<CtiListEntry>& IncomingLines() const { return incoming_; }
  const std::vector<CtiListEntry>& GroupCallIds() const { return groupCallIds_; }

 private:
  void Pair(std::size_t event, bool groupResolution);
  bool PairTrunks(std::size_t event);
  bool PairGroup(std::size_t event);
  bool PairTrunkAndExtension(std::size_t event);
  void PairExtensions(std::size_t event);

  void AddCtiCall(const std::string& line, const std::string& extension, const std::string& party, bool incoming,
                  bool transfer);
  void PublishCtiCalls(const std::string& line);
  void Publish(const PendingCtiRow& row);

  void Remember(std::vector<CtiListEntry>& list, const std::string& text, const char* what);
  // Drops what has lost its end, and the oldest beyond the caps.
  void Bound();

  CallInfoTables& tables_;
  Clock& clock_;
  Hooks hooks_;
  bool dcMode_ = false;
  std::optional<std::chrono::milliseconds> bounded_;  // the last look for aged entries
  std::vector<CtiCall> calls_;
  std::vector<PendingCtiRow> pending_;
  std::vector<CtiListEntry> outgoing_;
  std::vector<CtiListEntry> incoming_;
  std::vector<CtiListEntry> groupCallIds_;
};

// One line of VLCti.log: six columns of exactly 20 characters (CP1251) and a line feed.
std::string CtiLogLine(std::chrono::system_clock::time_point added, std::string_view line, std::string_view extension,
                       std::string_view number, std::string_view callerId, std::int32_t flag);

// One line of DCh.log: the first text, the code and the second text in columns of 20.
std::string DchLogLine(int code, std::string_view firstText, std::string_view secondText);

// The trunk line as the call table names it: "CO 05" is 05, "DCS 0001 12" is 12.
std::string CtiTrunkLine(std::string_view line);

// "dd.mm.yyyy hh:mm:ss" of a local wall time; the date alone at midnight.
std::string CtiDateTimeText(std::chrono::system_clock::time_point when);

}  // namespace vl
