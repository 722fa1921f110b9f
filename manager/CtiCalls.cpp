#include "manager/CtiCalls.h"

#include <algorithm>
#include <cstdio>

#include "common/BlankPaddedText.h"
#include "common/platform/Cp1251.h"

namespace vl {
namespace {

// The kind of a line, its first letter whatever its case: 'C', 'E', 'G', 'D', or 0.
char Kind(std::string_view line) {
  if (line.empty()) return 0;
  char c = line[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return (c == 'C' || c == 'E' || c == 'G' || c == 'D') ? c : 0;
}

// The text from position `from` (counted from 0) on; empty when the text is shorter.
std::string From(std::string_view text, std::size_t from) {
  return from < text.size() ? std::string(text.substr(from)) : std::string();
}

// An entry's own number: its line from the 4th character on, else the fallback.
std::string OwnNumber(const CtiCall& entry, const std::string& fallback) {
  return entry.line.size() > 3 ? entry.line.substr(3) : fallback;
}

// A party text is the number, a blank and the name.
std::string Cut(std::string_view party) { return std::string(party.substr(0, party.find(' '))); }

bool Holds(const std::vector<CtiListEntry>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const CtiListEntry& e) { return e.text == text; });
}

void RemoveFirst(std::vector<CtiListEntry>& list, std::string_view text) {
  auto it = std::find_if(list.begin(), list.end(), [&](const CtiListEntry& e) { return e.text == text; });
  if (it != list.end()) list.erase(it);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string CtiTrunkLine(std::string_view line) {
  std::string text(line);
  if (text.size() > 2 && text.starts_with("CO")) text = TrimBlanks(std::string_view(text).substr(2));
  if (text.size() > 8 && text.starts_with("DCS")) text = TrimBlanks(std::string_view(text).substr(8));
  return text;
}

namespace {

std::string Column(std::string_view text) {
  std::string out(text.substr(0, 20));
  out.resize(20, ' ');
  return out;
}

}  // namespace

std::string CtiDateTimeText(std::chrono::system_clock::time_point when) {
  LocalTime t = ToLocalTime(when);
  char text[32];
  if (t.hour == 0 && t.minute == 0 && t.second == 0)
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
  else
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
  return text;
}

std::string CtiLogLine(std::chrono::system_clock::time_point added, std::string_view line, std::string_view extension,
                       std::string_view number, std::string_view callerId, std::int32_t flag) {
  return Column(CtiDateTimeText(added)) + Column(line) + Column(extension) + Column(number) + Column(callerId) +
         Column(std::to_string(flag)) + "\n";
}

std::string DchLogLine(int code, std::string_view firstText, std::string_view secondText) {
  return Column(firstText) + Column(std::to_string(code)) + Column(secondText) + "\n";
}

CtiCalls::CtiCalls(CallInfoTables& tables, Clock& clock, Hooks hooks)
    : tables_(tables), clock_(clock), hooks_(std::move(hooks)) {}

void CtiCalls::CallData(const CtiEventFields& f) {
  Bound();
  const std::string& line = f[0];
  if (line.size() > 1 && line.starts_with("DC")) dcMode_ = true;
  std::size_t event = calls_.size();
  if (!dcMode_) {
    for (std::size_t i = 0; i < calls_.size(); ++i)
      if (calls_[i].line == line && calls_[i].callId == f[1]) {
        event = i;
        break;
      }
  }
  CtiCall entry{f[0], f[1], f[2], f[3], clock_.Now()};
  if (event < calls_.size()) {
    calls_[event] = std::move(entry);
  } else {
    calls_.push_back(std::move(entry));
    if (calls_.size() > kMaxCalls) {
      const CtiCall& oldest = calls_.front();
      if (hooks_.log)
        hooks_.log("telephony: call " + Cp1251ToUtf8(oldest.callId) + " on " + Cp1251ToUtf8(oldest.line) +
                   " dropped: more than " + std::to_string(kMaxCalls) + " calls without their end");
      calls_.erase(calls_.begin());
      --event;
    }
  }
  if (!dcMode_) Pair(event, false);
}

void CtiCalls::ChangeData(const CtiEventFields& f) {
  Bound();
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].line != f[0] || calls_[i].callId != f[1]) continue;
    calls_[i].callId = f[2];
    if (!dcMode_) Pair(i, false);
    return;
  }
}

void CtiCalls::DeleteData(const CtiEventFields& f) {
  Bound();
  const std::string& line = f[0];
  auto match = [&](const CtiCall& c) {
    return dcMode_ ? (c.line == line && c.caller == f[2] && c.called == f[3]) : (c.line == line && c.callId == f[1]);
  };
  if (auto it = std::find_if(calls_.begin(), calls_.end(), match); it != calls_.end()) calls_.erase(it);
  RemoveFirst(outgoing_, line);
  RemoveFirst(incoming_, line);

  // A group call that now rings one extension only is that extension's call: its trunk entry
  // pairs as if it had just come.
  std::optional<std::size_t> trunk;
  if (!dcMode_ && !line.empty() && (line[0] == 'E' || line[0] == 'G')) {
    const std::string& id = f[1];
    auto group = std::find_if(groupCallIds_.begin(), groupCallIds_.end(),
                              [&](const CtiListEntry& e) { return e.text == id; });
    if (group != groupCallIds_.end()) {
      auto extensions = std::count_if(calls_.begin(), calls_.end(), [&](const CtiCall& c) {
        return !c.line.empty() && c.line[0] == 'E' && c.callId == id;
      });
      if (extensions == 1) {
        groupCallIds_.erase(group);
        for (std::size_t i = 0; i < calls_.size(); ++i)
          if (Kind(calls_[i].line) == 'C' && calls_[i].callId == id) {
            trunk = i;
            break;
          }
      }
    }
  }
  PublishCtiCalls(line);
  if (trunk) Pair(*trunk, true);
}

void CtiCalls::Pair(std::size_t event, bool groupResolution) {
  if (!groupResolution) {
    // Another internal line with a trunk: the trunk takes the internal line's caller.
    CtiCall& l = calls_[event];
    for (CtiCall& x : calls_) {
      if (x.callId != l.callId) continue;
      if (Kind(l.line) == 'D' && Kind(x.line) == 'C' && x.caller.empty()) {
        x.caller = l.caller;
        AddCtiCall(x.line, From(l.line, 4), l.caller, true, false);
        Remember(incoming_, x.line, "incoming lines");
      } else if (Kind(l.line) == 'C' && Kind(x.line) == 'D' && l.caller.empty()) {
        l.caller = x.caller;
        AddCtiCall(l.line, From(x.line, 4), x.caller, true, false);
        Remember(incoming_, l.line, "incoming lines");
      }
    }
    if (PairTrunks(event)) return;
  }
  if (PairGroup(event)) return;
  if (PairTrunkAndExtension(event)) return;
  PairExtensions(event);
}

bool CtiCalls::PairTrunks(std::size_t event) {
  const CtiCall l = calls_[event];
  if (Kind(l.line) != 'C') return false;
  auto j = std::find_if(calls_.begin(), calls_.end(), [&](const CtiCall& c) {
    return &c != &calls_[event] && Kind(c.line) == 'C' && c.callId == l.callId;
  });
  if (j == calls_.end()) return false;
  const CtiCall jc = *j;
  const bool known = Holds(incoming_, jc.line) || Holds(outgoing_, jc.line) || Holds(incoming_, l.line) ||
                     Holds(outgoing_, l.line);
  if (!known) {
    const bool lToD = !l.called.empty() && l.called[0] == 'D';
    const std::string n = lToD ? Cut(jc.called) : Cut(l.called);
    const std::string p = lToD ? l.caller : jc.caller;
    AddCtiCall(l.line, n, p, true, false);
    AddCtiCall(jc.line, n, p, true, false);
    return true;
  }
  if (Holds(incoming_, jc.line)) {
    const std::string n = Cut(l.called);
    PublishCtiCalls(jc.line);
    AddCtiCall(jc.line, n, jc.caller, true, true);
    AddCtiCall(l.line, n, jc.caller, true, false);
  }
  if (Holds(incoming_, l.line)) {
    const std::string n = Cut(jc.called);
    PublishCtiCalls(l.line);
    AddCtiCall(l.line, n, l.caller, true, true);
    AddCtiCall(jc.line, n, l.caller, true, false);
  }
  if (Holds(outgoing_, jc.line)) {
    const std::string n = Cut(l.called);
    PublishCtiCalls(jc.line);
    AddCtiCall(jc.line, n, jc.called, false, true);
    AddCtiCall(l.line, n, jc.called, false, false);
  }
  if (Holds(outgoing_, l.line)) {
    const std::string n = Cut(jc.called);
    PublishCtiCalls(l.line);
    AddCtiCall(l.line, n, l.called, false, true);
    AddCtiCall(jc.line, n, l.called, false, false);
  }
  return true;
}

bool CtiCalls::PairGroup(std::size_t event) {
  bool paired = false;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    CtiCall& l = calls_[event];
    CtiCall& x = calls_[i];
    if (x.callId != l.callId) continue;
    const char a = Kind(l.line), b = Kind(x.line);
    if (!((a == 'G' && b == 'C') || (a == 'C' && b == 'G'))) continue;
    CtiCall& trunkEntry = a == 'C' ? l : x;
    const CtiCall& groupEntry = a == 'C' ? x : l;
    Remember(groupCallIds_, l.callId, "group call identifiers");
    if (trunkEntry.caller.empty()) trunkEntry.caller = groupEntry.caller;
    // The row made for the trunk before its group showed goes unpublished.
    auto row = std::find_if(pending_.begin(), pending_.end(),
                            [&](const PendingCtiRow& r) { return r.line == trunkEntry.line; });
    if (row != pending_.end()) pending_.erase(row);
    paired = true;
  }
  return paired;
}

bool CtiCalls::PairTrunkAndExtension(std::size_t event) {
  const std::string id = calls_[event].callId;
  if (Holds(groupCallIds_, id)) return false;
  bool paired = false;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const CtiCall& l = calls_[event];
    const CtiCall& y = calls_[i];
    if (y.callId != id) continue;
    const char a = Kind(l.line), b = Kind(y.line);
    if (!((a == 'C' && b == 'E') || (a == 'E' && b == 'C'))) continue;
    const CtiCall t = a == 'C' ? l : y;
    const CtiCall e = a == 'C' ? y : l;
    paired = true;
    if (e.called.empty()) {  // the extension called out
      AddCtiCall(t.line, OwnNumber(e, e.caller), t.called, false, false);
      if (!Holds(outgoing_, t.line)) Remember(outgoing_, t.line, "outgoing lines");
      continue;
    }
    const std::string x = OwnNumber(e, e.called);
    if (Holds(outgoing_, t.line)) {
      PublishCtiCalls(t.line);
      AddCtiCall(t.line, x, t.called, false, true);
    } else if (!Holds(incoming_, t.line)) {
      AddCtiCall(t.line, x, t.caller, true, false);
      Remember(incoming_, t.line, "incoming lines");
    } else {
      PublishCtiCalls(t.line);
      AddCtiCall(t.line, x, t.caller, true, true);
    }
  }
  return paired;
}

void CtiCalls::PairExtensions(std::size_t event) {
  const CtiCall l = calls_[event];
  if (Kind(l.line) != 'E') return;
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const CtiCall& c) {
    return Kind(c.line) == 'E' && !EqualIgnoringCase(c.line, l.line) && c.callId == l.callId;
  });
  if (it == calls_.end()) return;
  const CtiCall x = *it;
  if (x.called.empty()) {
    AddCtiCall(x.line, OwnNumber(x, x.caller), l.called, false, false);
    AddCtiCall(l.line, OwnNumber(l, l.called), l.caller, true, false);
  } else {
    AddCtiCall(l.line, OwnNumber(l, l.caller), x.called, false, false);
    AddCtiCall(x.line, OwnNumber(x, x.called), x.caller, true, false);
  }
}

void CtiCalls::AddCtiCall(const std::string& line, const std::string& extension, const std::string& party,
                          bool incoming, bool transfer) {
  if (!line.empty() && line[0] == 'E') {
    const std::string own = From(line, 3);
    if (std::any_of(pending_.begin(), pending_.end(),
                    [&](const PendingCtiRow& r) { return r.extension == own || r.line == line; }))
      return;
  }
  pending_.push_back({line, extension, incoming ? "incoming" : party, incoming ? party : std::string(),
                      transfer ? 1 : 0, clock_.Now()});
  if (pending_.size() > kMaxPendingRows) {
    if (hooks_.log)
      hooks_.log("telephony: a row of line " + Cp1251ToUtf8(pending_.front().line) + " dropped unpublished: more than " +
                 std::to_string(kMaxPendingRows) + " rows wait");
    pending_.erase(pending_.begin());
  }
}

void CtiCalls::PublishCtiCalls(const std::string& line) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->line != line) {
      ++it;
      continue;
    }
    // A row replaced within the delay was only a step on the way (the monitor's first guess).
    if (clock_.Now() - it->ticks > kPublishDelay) Publish(*it);
    it = pending_.erase(it);
  }
}

void CtiCalls::Publish(const PendingCtiRow& row) {
  CallInfoRow info{row.number, row.extension, row.callerId, CtiTrunkLine(row.line), row.flag, clock_.WallNow()};
  const bool logging = hooks_.ctiLogging && hooks_.ctiLogging();
  tables_.AddCtiCallInfoRow(info, [&] {
    if (logging && hooks_.ctiLog)
      hooks_.ctiLog(CtiLogLine(info.added, row.line, row.extension, row.number, row.callerId, row.flag));
  });
}

void CtiCalls::Remember(std::vector<CtiListEntry>& list, const std::string& text, const char* what) {
  list.push_back({text, clock_.Now()});
  if (list.size() > kMaxListEntries) {
    if (hooks_.log)
      hooks_.log(std::string("telephony: ") + what + ": " + Cp1251ToUtf8(list.front().text) + " dropped: more than " +
                 std::to_string(kMaxListEntries) + " entries");
    list.erase(list.begin());
  }
}

void CtiCalls::Bound() {
  const std::chrono::milliseconds now = clock_.Now();
  // Ages are hours: a look a minute is enough.
  if (bounded_ && now - *bounded_ < std::chrono::minutes(1)) return;
  bounded_ = now;
  auto stale = [&](std::chrono::milliseconds since) { return now - since > kMaxCallAge; };
  auto age = [&](auto& list, auto arrived, auto describe) {
    for (auto it = list.begin(); it != list.end();) {
      if (!stale(arrived(*it))) {
        ++it;
        continue;
      }
      if (hooks_.log) hooks_.log("telephony: " + describe(*it) + " dropped after " +
                                 std::to_string(kMaxCallAge.count()) + " h without its end");
      it = list.erase(it);
    }
  };
  age(calls_, [](const CtiCall& c) { return c.arrived; },
      [](const CtiCall& c) { return "call " + Cp1251ToUtf8(c.callId) + " on " + Cp1251ToUtf8(c.line); });
  age(pending_, [](const PendingCtiRow& r) { return r.ticks; },
      [](const PendingCtiRow& r) { return "the unpublished row of line " + Cp1251ToUtf8(r.line); });
  auto entry = [](const CtiListEntry& e) { return e.arrived; };
  age(outgoing_, entry, [](const CtiListEntry& e) { return "outgoing line " + Cp1251ToUtf8(e.text); });
  age(incoming_, entry, [](const CtiListEntry& e) { return "incoming line " + Cp1251ToUtf8(e.text); });
  age(groupCallIds_, entry, [](const CtiListEntry& e) { return "group call " + Cp1251ToUtf8(e.text); });
}

}  // namespace vl
