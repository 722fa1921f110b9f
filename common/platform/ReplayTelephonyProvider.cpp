#include "common/platform/ReplayTelephonyProvider.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "common/platform/Cp1251.h"
#include "common/platform/WholeFile.h"

namespace vl {
namespace {

constexpr std::size_t kScriptLimit = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds kCuePoll{20};

const std::map<std::string_view, std::uint32_t>& StateNames() {
  static const std::map<std::string_view, std::uint32_t> names = {
      {"idle", call_state::kIdle},
      {"offering", call_state::kOffering},
      {"accepted", call_state::kAccepted},
      {"dialtone", call_state::kDialTone},
      {"dialing", call_state::kDialing},
      {"ringback", call_state::kRingback},
      {"busy", call_state::kBusy},
      {"specialinfo", call_state::kSpecialInfo},
      {"connected", call_state::kConnected},
      {"proceeding", call_state::kProceeding},
      {"onhold", call_state::kOnHold},
      {"conferenced", call_state::kConferenced},
      {"onholdpendconf", call_state::kOnHoldPendingConference},
      {"onholdpendtransfer", call_state::kOnHoldPendingTransfer},
      {"disconnected", call_state::kDisconnected},
      {"unknown", call_state::kUnknown},
  };
  return names;
}

std::optional<std::uint64_t> Number(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One statement: its word and its pairs; an error text when it is not one.
struct Statement {
  std::string word;
  std::map<std::string, std::string> values;
};

std::optional<Statement> Split(std::string_view line, std::string& error) {
  Statement s;
  std::size_t i = 0;
  auto blank = [&] { return line[i] == ' ' || line[i] == '\t' || line[i] == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank()) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
    while (i < line.size() && !blank() && line[i] != '=') ++i;
    std::string key(line.substr(start, i - start));
    if (i >= line.size() || line[i] != '=') {
      if (!s.word.empty()) {
        error = "\"" + key + "\" is not key=value";
        return std::nullopt;
      }
      s.word = key;
      continue;
    }
    ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = "a quote is not closed";
        return std::nullopt;
      }
      value = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      start = i;
      while (i < line.size() && !blank()) ++i;
      value = line.substr(start, i - start);
    }
    if (s.word.empty()) {
      error = "a statement begins with its word";
      return std::nullopt;
    }
    if (!s.values.emplace(key, value).second) {
      error = "\"" + key + "\" is given twice";
      return std::nullopt;
    }
  }
  return s;
}

class StatementReader {
 public:
  StatementReader(Statement& s, std::string& error) : s_(s), error_(error) {}

  bool Has(const std::string& key) const { return s_.values.contains(key); }
  std::optional<std::string> Text(const std::string& key) {
    auto it = s_.values.find(key);
    if (it == s_.values.end()) return std::nullopt;
    std::string text = Utf8ToCp1251(it->second);
    s_.values.erase(it);
    return text;
  }
  std::optional<std::uint64_t> Num(const std::string& key, std::uint64_t max) {
    auto it = s_.values.find(key);
    if (it == s_.values.end()) return std::nullopt;
    auto value = Number(it->second);
    if (!value || *value > max) {
      Fail("\"" + key + "\" is not a number up to " + std::to_string(max));
      return std::nullopt;
    }
    s_.values.erase(it);
    return value;
  }
  std::optional<std::uint32_t> Num32(const std::string& key) {
    auto v = Num(key, 0xFFFFFFFFu);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  }
  std::optional<std::uint32_t> State() {
    auto it = s_.values.find("state");
    if (it == s_.values.end()) return std::nullopt;
    auto named = StateNames().find(it->second);
    if (named != StateNames().end()) {
      s_.values.erase(it);
      return named->second;
    }
    return Num32("state");
  }
  bool Flag(const std::string& key, std::string_view word) {
    auto it = s_.values.find(key);
    if (it == s_.values.end()) return false;
    if (it->second != word) Fail("\"" + key + "\" can only be " + std::string(word));
    s_.values.erase(it);
    return true;
  }
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }
  // Every key was used, and nothing failed.
  bool Done() {
    if (!s_.values.empty()) Fail("\"" + s_.values.begin()->first + "\" does not belong to \"" + s_.word + "\"");
    return error_.empty();
  }

 private:
  Statement& s_;
  std::string& error_;
};

void ReadParties(StatementReader& r, ReplayTelephonyProvider::Step& step) {
  step.callId = r.Num32("id");
  step.caller = r.Text("caller");
  step.callerName = r.Text("callername");
  step.callerFlags = r.Num32("callerflags");
  step.called = r.Text("called");
  step.calledName = r.Text("calledname");
  step.calledFlags = r.Num32("calledflags");
  step.noInfo = r.Flag("info", "none");
}

void SetParty(CallParty& party, const std::optional<std::string>& number, const std::optional<std::string>& name,
              const std::optional<std::uint32_t>& flags) {
  if (number) {
    party.number = *number;
    party.flags |= party_id::kAddress;
  }
  if (name) {
    party.name = *name;
    party.flags |= party_id::kName;
  }
  if (flags) party.flags = *flags;
}

// The step's party keys applied to info.
void ApplyParties(const ReplayTelephonyProvider::Step& step, CallInfo& info) {
  if (step.callId) info.callId = *step.callId;
  SetParty(info.caller, step.caller, step.callerName, step.callerFlags);
  SetParty(info.called, step.called, step.calledName, step.calledFlags);
}

}  // namespace

std::unique_ptr<ReplayTelephonyProvider> ReplayTelephonyProvider::Load(const std::string& path, std::string& error) {
  std::error_code ec;
  std::optional<std::string> text = ReadWholeFile(path, kScriptLimit, ec);
  if (!text) {
    error = "cannot read the telephony script " + path + ": " + ec.message();
    return nullptr;
  }
  auto provider = Parse(*text, error);
  if (!provider) error = path + ": " + error;
  return provider;
}

std::unique_ptr<ReplayTelephonyProvider> ReplayTelephonyProvider::Parse(std::string_view script, std::string& error) {
  std::unique_ptr<ReplayTelephonyProvider> p(new ReplayTelephonyProvider());
  std::vector<Line> lines;
  std::vector<Call> calls;
  std::map<CallHandle, std::size_t> lineOfHandle;
  int number = 0;
  while (!script.empty()) {
    ++number;
    std::size_t end = script.find('\n');
    std::string_view text = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    std::string why;
    std::optional<Statement> s = Split(text, why);
    auto fail = [&](const std::string& reason) {
      error = "line " + std::to_string(number) + ": " + reason;
      return nullptr;
    };
    if (!s) return fail(why);
    if (s->word.empty()) continue;
    StatementReader r(*s, why);
    Step step;
    step.scriptLine = number;
    auto lineKey = [&]() -> bool {
      auto line = r.Num("line", lines.empty() ? 0 : lines.size() - 1);
      if (lines.empty()) r.Fail("no line is declared");
      if (!line) r.Fail("a line number is needed");
      step.line = line ? static_cast<std::size_t>(*line) : 0;
      return why.empty();
    };
    auto handleKey = [&](bool isNew) -> bool {
      auto handle = r.Num32("handle");
      if (!handle) {
        r.Fail("a handle is needed");
        return false;
      }
      step.handle = *handle;
      auto known = lineOfHandle.find(step.handle);
      if (isNew && known != lineOfHandle.end() && known->second != step.line)
        r.Fail("handle " + std::to_string(step.handle) + " is on another line");
      if (!isNew && known == lineOfHandle.end()) r.Fail("handle " + std::to_string(step.handle) + " is not a call");
      if (!isNew && known != lineOfHandle.end()) step.line = known->second;
      return why.empty();
    };
    const bool eventsBegan = !p->steps_.empty();
    if (s->word == "line" || s->word == "call") {
      if (eventsBegan) return fail("lines and calls at start come before the events");
    }
    if (s->word == "line") {
      Line line;
      if (auto name = r.Text("name")) line.caps.name = *name;
      line.caps.mediaModes = r.Num32("modes").value_or(0x4);
      line.capsFail = r.Flag("caps", "fail");
      line.openFail = r.Flag("open", "fail");
      if (!r.Done()) return fail(why);
      lines.push_back(line);
      continue;
    }
    if (s->word == "call" || s->word == "new") {
      if (!lineKey() || !handleKey(true)) return fail(why);
      ReadParties(r, step);
      step.call.handle = step.handle;
      step.call.line = step.line;
      step.call.state = r.State().value_or(call_state::kOffering);
      step.noNotice = s->word == "new" && r.Flag("notice", "none");
      if (!step.noInfo) {
        step.call.info = CallInfo{};
        ApplyParties(step, *step.call.info);
      }
      if (!r.Done()) return fail(why);
      lineOfHandle[step.handle] = step.line;
      if (s->word == "call") {
        if (std::any_of(calls.begin(), calls.end(), [&](const Call& c) { return c.handle == step.handle; }))
          return fail("handle " + std::to_string(step.handle) + " is already a call at start");
        calls.push_back(step.call);
        continue;
      }
      step.kind = Step::Kind::New;
    } else if (s->word == "state") {
      if (!handleKey(false)) return fail(why);
      auto state = r.State();
      if (!state) r.Fail("a state is needed");
      step.state = state.value_or(0);
      step.detail = r.Num32("detail").value_or(0);
      if (!r.Done()) return fail(why);
      step.kind = Step::Kind::State;
    } else if (s->word == "info") {
      if (!handleKey(false)) return fail(why);
      ReadParties(r, step);
      if (!r.Done()) return fail(why);
      step.kind = Step::Kind::Info;
    } else if (s->word == "close") {
      if (!lineKey() || !r.Done()) return fail(why);
      step.kind = Step::Kind::Close;
    } else if (s->word == "reinit") {
      if (!r.Done()) return fail(why);
      step.kind = Step::Kind::Reinit;
    } else if (s->word == "pause") {
      auto ms = r.Num("ms", 600000);
      if (!ms) r.Fail("a time in ms is needed");
      if (!r.Done()) return fail(why);
      step.kind = Step::Kind::Pause;
      step.pause = std::chrono::milliseconds(*ms);
    } else if (s->word == "cue") {
      auto file = s->values.find("file");
      if (file == s->values.end() || file->second.empty()) r.Fail("a file is needed");
      else step.cueFile = file->second;
      s->values.erase("file");
      if (!r.Done()) return fail(why);
      step.kind = Step::Kind::Cue;
    } else {
      return fail("unknown statement \"" + s->word + "\"");
    }
    p->steps_.push_back(std::move(step));
  }
  MutexLock lock(p->mutex_);
  p->lines_ = std::move(lines);
  p->calls_ = std::move(calls);
  return p;
}

ReplayTelephonyProvider::~ReplayTelephonyProvider() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    changed_.NotifyAll();
  }
  if (player_.joinable()) player_.join();
}

std::error_code ReplayTelephonyProvider::Initialize(Deliver deliver, std::size_t& lineCount) {
  MutexLock lock(mutex_);
  if (initialized_) return std::make_error_code(std::errc::operation_in_progress);
  initialized_ = true;
  reinitPending_ = false;
  deliver_ = std::move(deliver);
  for (Line& line : lines_) line.opened = line.listed = line.closed = false;
  lineCount = lines_.size();
  changed_.NotifyAll();
  if (!player_.joinable()) player_ = std::thread([this] { Play(); });
  return {};
}

void ReplayTelephonyProvider::Shutdown() {
  MutexLock lock(mutex_);
  initialized_ = false;
  deliver_ = nullptr;
  for (Line& line : lines_) line.opened = line.listed = false;
  changed_.NotifyAll();
}

std::optional<LineCaps> ReplayTelephonyProvider::GetDevCaps(std::size_t line) {
  MutexLock lock(mutex_);
  if (!initialized_ || line >= lines_.size() || lines_[line].capsFail) return std::nullopt;
  return lines_[line].caps;
}

std::error_code ReplayTelephonyProvider::Open(std::size_t line, std::uint32_t, std::uint32_t) {
  MutexLock lock(mutex_);
  if (!initialized_ || line >= lines_.size()) return std::make_error_code(std::errc::no_such_device);
  if (lines_[line].openFail) return std::make_error_code(std::errc::device_or_resource_busy);
  lines_[line].opened = true;
  lines_[line].closed = false;
  return {};
}

std::error_code ReplayTelephonyProvider::SetStatusMessages(std::size_t line, std::uint32_t, std::uint32_t) {
  MutexLock lock(mutex_);
  if (!initialized_ || line >= lines_.size() || !lines_[line].opened) return std::make_error_code(std::errc::bad_file_descriptor);
  return {};
}

std::vector<TelephonyProvider::ListedCall> ReplayTelephonyProvider::GetNewCalls(std::size_t line) {
  MutexLock lock(mutex_);
  std::vector<ListedCall> handles;
  if (!initialized_ || line >= lines_.size() || !lines_[line].opened) return handles;
  for (const Call& call : calls_)
    if (call.line == line) handles.push_back({call.handle, call.info});
  lines_[line].listed = true;
  changed_.NotifyAll();
  return handles;
}

std::optional<CallInfo> ReplayTelephonyProvider::GetCallInfo(CallHandle handle) {
  MutexLock lock(mutex_);
  for (const Call& call : calls_)
    if (call.handle == handle) return call.info;
  return std::nullopt;
}

std::optional<std::uint32_t> ReplayTelephonyProvider::GetCallStatus(CallHandle handle) {
  MutexLock lock(mutex_);
  for (const Call& call : calls_)
    if (call.handle == handle) return call.state;
  return std::nullopt;
}

void ReplayTelephonyProvider::DeallocateCall(CallHandle handle) {
  MutexLock lock(mutex_);
  std::erase_if(calls_, [&](const Call& c) { return c.handle == handle; });
}

bool ReplayTelephonyProvider::Finished() {
  MutexLock lock(mutex_);
  return played_ == steps_.size();
}

bool ReplayTelephonyProvider::WaitFinished(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (played_ < steps_.size())
    if (!changed_.WaitUntil(mutex_, deadline) && std::chrono::steady_clock::now() >= deadline) break;
  return played_ == steps_.size();
}

bool ReplayTelephonyProvider::LineDead(const Line& line) const { return line.capsFail || line.openFail || line.closed; }

bool ReplayTelephonyProvider::Deliverable(std::size_t line) {
  const Line& l = lines_[line];
  return initialized_ && !reinitPending_ && l.opened && l.listed;
}

void ReplayTelephonyProvider::Apply(const Step& step, std::optional<LineMessage>& message) {
  auto call = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.handle == step.handle; });
  switch (step.kind) {
    case Step::Kind::New:
      if (call != calls_.end()) *call = step.call;
      else calls_.push_back(step.call);
      if (!step.noNotice) message = LineMessage{LineMessage::Kind::NewCall, step.line, step.handle, 0, 0};
      return;
    case Step::Kind::State:
      if (call == calls_.end()) return;  // deallocated
      call->state = step.state;
      message = LineMessage{LineMessage::Kind::CallState, step.line, step.handle, step.state, step.detail};
      return;
    case Step::Kind::Info:
      if (call == calls_.end()) return;
      if (step.noInfo) {
        call->info.reset();
      } else {
        if (!call->info) call->info = CallInfo{};
        ApplyParties(step, *call->info);
      }
      message = LineMessage{LineMessage::Kind::CallInfo, step.line, step.handle, 0, 0};
      return;
    case Step::Kind::Close:
      std::erase_if(calls_, [&](const Call& c) { return c.line == step.line; });
      lines_[step.line].closed = true;
      lines_[step.line].opened = lines_[step.line].listed = false;
      message = LineMessage{LineMessage::Kind::LineClose, step.line, 0, 0, 0};
      return;
    case Step::Kind::Reinit:
      reinitPending_ = true;
      message = LineMessage{LineMessage::Kind::LineDevState, 0, 0, kLineDevStateReinit, 0};
      return;
    case Step::Kind::Pause:
    case Step::Kind::Cue:
      return;
  }
}

void ReplayTelephonyProvider::Play() {
  MutexLock lock(mutex_);
  for (const Step& step : steps_) {
    const bool ofLine =
        step.kind != Step::Kind::Reinit && step.kind != Step::Kind::Pause && step.kind != Step::Kind::Cue;
    if (step.kind == Step::Kind::Pause) {
      const auto deadline = std::chrono::steady_clock::now() + step.pause;
      while (!stopping_ && std::chrono::steady_clock::now() < deadline) changed_.WaitUntil(mutex_, deadline);
    }
    if (step.kind == Step::Kind::Cue) {
      std::error_code ec;
      while (!stopping_ && !std::filesystem::exists(step.cueFile, ec)) changed_.WaitFor(mutex_, kCuePoll);
    }
    // A reinitialisation waits for a connection; a line's step for the line to be ready.
    while (!stopping_) {
      if (ofLine && LineDead(lines_[step.line])) break;
      if (ofLine ? Deliverable(step.line) : initialized_ && !reinitPending_) break;
      changed_.Wait(mutex_);
    }
    if (stopping_) return;
    std::optional<LineMessage> message;
    if (!ofLine || !LineDead(lines_[step.line])) Apply(step, message);
    if (message && deliver_) {
      Deliver deliver = deliver_;
      lock.Unlock();
      deliver(*message);
      lock.Lock();
    }
    ++played_;
    changed_.NotifyAll();
  }
}

}  // namespace vl
