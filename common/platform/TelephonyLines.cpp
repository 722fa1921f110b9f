#include "common/platform/TelephonyLines.h"

#include <algorithm>

#include "common/platform/ReplayTelephonyProvider.h"

namespace vl {

std::string TelephonyLineName(const std::optional<LineCaps>& caps) {
  if (!caps) return "Line unavailable";
  if (caps->name.empty()) return "Line unnamed";
  return caps->name;
}

std::unique_ptr<TelephonyProvider> MakeTelephonyProvider(std::string_view name, const std::string& scriptPath,
                                                         std::string& error) {
  if (name == kReplayProviderName) return ReplayTelephonyProvider::Load(scriptPath, error);
  error = name.empty() ? "no telephony provider is set" : "unknown telephony provider \"" + std::string(name) + "\"";
  return nullptr;
}

TelephonyLines::TelephonyLines(std::unique_ptr<TelephonyProvider> provider, TelephonyEvents& events)
    : provider_(std::move(provider)), events_(events) {}

TelephonyLines::~TelephonyLines() { Shutdown(); }

std::error_code TelephonyLines::Initialize() {
  {
    MutexLock lock(mutex_);
    if (initialized_ || eventThread_.joinable()) return std::make_error_code(std::errc::operation_in_progress);
  }
  if (!provider_) return std::make_error_code(std::errc::no_such_device);
  std::size_t count = 0;
  if (auto ec = provider_->Initialize([this](const LineMessage& m) { Post(m); }, count)) return ec;
  {
    MutexLock lock(mutex_);
    initialized_ = true;
    stopping_ = false;
    lineCount_ = count;
  }
  eventThread_ = std::thread([this] { EventLoop(); });
  return {};
}

void TelephonyLines::Shutdown() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    queue_.clear();
    wake_.NotifyAll();
    handled_.NotifyAll();
  }
  // The event thread ends after the message in hand; handlers are short.
  if (eventThread_.joinable() && eventThread_.get_id() != std::this_thread::get_id()) eventThread_.join();
  bool wasInitialized;
  {
    MutexLock lock(mutex_);
    wasInitialized = std::exchange(initialized_, false);
    lineCount_ = 0;
    calls_.clear();
  }
  if (wasInitialized && provider_) provider_->Shutdown();
}

std::size_t TelephonyLines::LineCount() {
  MutexLock lock(mutex_);
  return lineCount_;
}

std::optional<LineCaps> TelephonyLines::GetDevCaps(std::size_t line) {
  if (line >= LineCount()) return std::nullopt;
  return provider_->GetDevCaps(line);
}

std::error_code TelephonyLines::Open(std::size_t line, std::uint32_t privilege, std::uint32_t mediaModes) {
  if (line >= LineCount()) return std::make_error_code(std::errc::no_such_device);
  return provider_->Open(line, privilege, mediaModes);
}

std::error_code TelephonyLines::SetStatusMessages(std::size_t line, std::uint32_t lineStates,
                                                  std::uint32_t addressStates) {
  if (line >= LineCount()) return std::make_error_code(std::errc::no_such_device);
  return provider_->SetStatusMessages(line, lineStates, addressStates);
}

std::vector<TelephonyCall> TelephonyLines::GetNewCalls(std::size_t line) {
  std::vector<TelephonyCall> listed;
  if (line >= LineCount()) return listed;
  MutexLock dispatch(dispatchMutex_);
  for (TelephonyProvider::ListedCall& found : provider_->GetNewCalls(line)) {
    TelephonyCall call;
    bool known;
    {
      MutexLock lock(mutex_);
      auto it = calls_.find(found.handle);
      known = it != calls_.end();
      if (known) call = it->second;
    }
    if (!known) call = KeepCall({found.handle, line, std::move(found.info)});
    events_.OnNewCall(call);
    listed.push_back(std::move(call));
  }
  return listed;
}

std::optional<std::uint32_t> TelephonyLines::GetCallState(CallHandle call) { return provider_->GetCallStatus(call); }

void TelephonyLines::Deallocate(CallHandle call) {
  {
    MutexLock lock(mutex_);
    calls_.erase(call);
    // The handle is no longer this application's: what was on its way for it is dropped.
    std::erase_if(queue_, [&](const Queued& q) {
      return q.message.call == call && q.message.kind != LineMessage::Kind::LineDevState &&
             q.message.kind != LineMessage::Kind::LineClose;
    });
    handled_.NotifyAll();
  }
  provider_->DeallocateCall(call);
}

void TelephonyLines::Post(const LineMessage& message) {
  MutexLock lock(mutex_);
  if (stopping_) return;
  const std::uint64_t seq = ++posted_;
  queue_.push_back({seq, message});
  wake_.NotifyAll();
  while (!stopping_) {
    const bool pending =
        inHand_ == seq || std::any_of(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.seq == seq; });
    if (!pending) break;
    handled_.Wait(mutex_);
  }
}

TelephonyCall TelephonyLines::MakeCall(CallHandle handle, std::size_t line) {
  return KeepCall({handle, line, provider_->GetCallInfo(handle)});
}

TelephonyCall TelephonyLines::KeepCall(TelephonyCall call) {
  MutexLock lock(mutex_);
  calls_[call.handle] = call;
  return call;
}

void TelephonyLines::EventLoop() {
  for (;;) {
    LineMessage message;
    {
      MutexLock lock(mutex_);
      while (queue_.empty() && !stopping_) wake_.Wait(mutex_);
      if (stopping_) return;
      message = queue_.front().message;
      inHand_ = queue_.front().seq;
      queue_.pop_front();
    }
    if (message.kind == LineMessage::Kind::LineDevState && (message.param1 & kLineDevStateReinit)) {
      Reinitialize();
    } else {
      MutexLock dispatch(dispatchMutex_);
      Dispatch(message);
    }
    MutexLock lock(mutex_);
    inHand_ = 0;
    handled_.NotifyAll();
  }
}

void TelephonyLines::Dispatch(const LineMessage& m) {
  std::optional<TelephonyCall> known;
  if (m.kind == LineMessage::Kind::NewCall || m.kind == LineMessage::Kind::CallState ||
      m.kind == LineMessage::Kind::CallInfo) {
    MutexLock lock(mutex_);
    if (auto it = calls_.find(m.call); it != calls_.end()) known = it->second;
  }
  switch (m.kind) {
    case LineMessage::Kind::NewCall:
      events_.OnNewCall(known ? *known : MakeCall(m.call, m.line));
      return;
    case LineMessage::Kind::CallState: {
      if (!known) {
        known = MakeCall(m.call, m.line);
        events_.OnNewCall(*known);
      }
      events_.OnCallStateChange(*known, m.param1, m.param2);
      return;
    }
    case LineMessage::Kind::CallInfo: {
      if (!known) return;
      known->info = provider_->GetCallInfo(m.call);
      {
        MutexLock lock(mutex_);
        if (auto it = calls_.find(m.call); it != calls_.end()) it->second.info = known->info;
      }
      events_.OnCallInfoChange(*known, m.param1);
      return;
    }
    case LineMessage::Kind::LineDevState:
      events_.OnLineDevStateChange(m.line, m.param1);
      return;
    case LineMessage::Kind::LineClose: {
      {
        MutexLock lock(mutex_);
        std::erase_if(calls_, [&](const auto& entry) { return entry.second.line == m.line; });
      }
      events_.OnLineClose(m.line);
      return;
    }
  }
}

void TelephonyLines::Reinitialize() {
  {
    MutexLock dispatch(dispatchMutex_);
    {
      MutexLock lock(mutex_);
      calls_.clear();
      queue_.clear();  // all of the connection that ends
      handled_.NotifyAll();
      lineCount_ = 0;
    }
    events_.OnReinit();
  }
  provider_->Shutdown();
  std::size_t count = 0;
  std::error_code ec = provider_->Initialize([this](const LineMessage& m) { Post(m); }, count);
  {
    MutexLock lock(mutex_);
    if (stopping_) return;
    lineCount_ = ec ? 0 : count;
    initialized_ = !ec;
  }
  events_.OnReinitialized(!ec);
}

}  // namespace vl
