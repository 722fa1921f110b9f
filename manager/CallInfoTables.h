// The call information the readers collect until a mover binds it to a finished recording:
// IP-call numbers, analog-line numbers, line data of the QB devices and rows of the call table.
// One lock guards all four tables; every search, update and removal of one operation happens
// under one holding of it, and entries are copied in and out (no references escape).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class CallInfoTables {
 public:
  static constexpr std::size_t kCallInfoLimit = 50;

  // Updates the entry of the same key, serial and channel, else appends.
  void PutIpNumber(const IpNumberInfo& info);
  // Updates the entry of the same serial and line, else appends.
  void PutQtNumber(const QtNumberInfo& info);
  void ClearCallInfo();

  // The searches: bind what belongs to the recording into binding and remove what they used.
  // A line text that is no number matches nothing.
  void IpSearch(std::string_view callKey, std::string_view lineText, Binding& binding);
  void QtSearch(std::string_view deviceSerial, std::string_view lineText, Binding& binding);
  void LineDataSearch(std::string_view deviceSerial, std::string_view lineText, Binding& binding);

  // For the readers that fill the other two tables, and for tests.
  void AddDchRow(const DchRow& row);  // drops the oldest row first beyond kCallInfoLimit
  std::size_t IpNumberCount() const;
  std::size_t QtNumberCount() const;
  std::size_t DchCount() const;
  std::vector<IpNumberInfo> IpNumbers() const;
  std::vector<QtNumberInfo> QtNumbers() const;

 private:
  mutable Mutex mutex_;
  std::deque<IpNumberInfo> ipNumbers_ GUARDED_BY(mutex_);
  std::deque<QtNumberInfo> qtNumbers_ GUARDED_BY(mutex_);
  std::deque<DchRow> dch_ GUARDED_BY(mutex_);
  std::deque<CallInfoRow> callInfo_ GUARDED_BY(mutex_);
};

}  // namespace vl
