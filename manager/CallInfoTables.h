// The call information the readers collect until a mover binds it to a finished recording:
// IP-call numbers, analog-line numbers, line data of the QB devices and rows of the call table.
// One lock guards all four tables; every search, update and removal of one operation happens
// under one holding of it, and entries are copied in and out (no references escape).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"

namespace vl {

struct IpNumberInfo {
  std::string key;           // "dd.mm.yyyy hh mm ss" start of the recording
  std::string deviceSerial;
  std::string channel;       // two digits
  std::string number;
  std::string name;
  std::string flag;          // "1": the name is the caller, the call came in
};

struct QtNumberInfo {
  std::string deviceSerial;
  std::string line;          // one character
  std::string number;
  bool incoming = false;
};

struct DchRow {
  std::int32_t code = 0;
  std::string firstText;
  std::string secondText;
  std::string deviceSerial;
};

struct CallInfoRow {
  std::string number;
  std::string extension;
  std::string callerId;
  std::string trunkLine;
  std::int32_t flag = 0;
  std::chrono::system_clock::time_point added;
};

// What the searches bound to one recording.
struct Binding {
  std::vector<std::string> extensions;
  std::vector<std::chrono::system_clock::time_point> times;
  std::string number;
  std::string callerId;
};

// A line text or line character read as a whole number; nullopt when it is none.
std::optional<int> LineNumber(std::string_view text);

// One search of the call table for a recording (the mover's call-table search). Rows match
// the line by their extension (the line is an extension) or by their trunk line. The newest
// matching row within kCallTableWindow of the search's start is bound; once a row flagged as a
// transfer has been bound on a trunk line, every older matching row is bound too, until a row
// without the flag ends the search. Rows that match after the end go unbound.
struct CallTableSearch {
  std::string lineName;  // trimmed
  bool byExtension = false;
  std::chrono::system_clock::time_point start;
  bool transferBound = false;
  bool finalBound = false;
};
inline constexpr std::chrono::seconds kCallTableWindow{25};
// A search that binds no final row looks again, this many times in all, this far apart: the
// telephony intake publishes a call's rows a moment after its end.
inline constexpr int kCallTablePasses = 10;
inline constexpr std::chrono::milliseconds kCallTablePause{1000};

class CallInfoTables {
 public:
  static constexpr std::size_t kCallInfoLimit = 50;

  // Updates the entry of the same key, serial and channel, else appends.
  void PutIpNumber(const IpNumberInfo& info);
  // Updates the entry of the same serial and line, else appends.
  void PutQtNumber(const QtNumberInfo& info);
  void ClearCallInfo();

  // The telephony intake's row: beyond the limit the oldest row goes first; a row whose number
  // has three characters (an internal one) is added only to an empty table. True when added;
  // added then runs while the table is still held, so that log lines keep the table's order.
  bool AddCtiCallInfoRow(const CallInfoRow& row, const std::function<void()>& added = {});
  // The call-accounting import's row: added, then the oldest goes beyond the limit; added runs
  // in between, under the table's lock.
  void AddImportedCallInfoRow(const CallInfoRow& row, const std::function<void()>& added = {});

  // The searches: bind what belongs to the recording into binding and remove what they used.
  // A line text that is no number matches nothing.
  void IpSearch(std::string_view callKey, std::string_view lineText, Binding& binding);
  void QtSearch(std::string_view deviceSerial, std::string_view lineText, Binding& binding);
  void LineDataSearch(std::string_view deviceSerial, std::string_view lineText, Binding& binding);
  // One pass over the call table, newest row first.
  void CallTablePass(CallTableSearch& search, Binding& binding);
  // The extension (byExtension) or trunk line of every row, oldest first.
  std::vector<std::string> CallInfoLines(bool byExtension) const;

  // For the readers that fill the other two tables, and for tests.
  void AddDchRow(const DchRow& row);  // drops the oldest row first beyond kCallInfoLimit
  std::size_t IpNumberCount() const;
  std::size_t QtNumberCount() const;
  std::size_t DchCount() const;
  std::vector<IpNumberInfo> IpNumbers() const;
  std::vector<QtNumberInfo> QtNumbers() const;
  std::vector<CallInfoRow> CallInfoRows() const;
  std::vector<DchRow> DchRows() const;

 private:
  mutable Mutex mutex_;
  std::deque<IpNumberInfo> ipNumbers_ GUARDED_BY(mutex_);
  std::deque<QtNumberInfo> qtNumbers_ GUARDED_BY(mutex_);
  std::deque<DchRow> dch_ GUARDED_BY(mutex_);
  std::deque<CallInfoRow> callInfo_ GUARDED_BY(mutex_);
};

// The whole call-table search: passes until a final row is bound, the pauses slept on clock
// (cut short by stop). True when a final row was bound.
bool SearchCallTable(CallInfoTables& tables, CallTableSearch& search, Binding& binding, Clock& clock,
                     std::stop_token stop = {});

}  // namespace vl
