#include "server/OnlineList.h"

#include <system_error>

#include "common/SmallFile.h"
#include "common/platform/ExchangeFile.h"
#include "server/ServerLog.h"

namespace vl::server {

std::string EncodeOnlineList(const std::vector<OnlineEntry>& entries) {
  std::string out;
  auto put = [&out](const std::string& text) {
    std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<char>(n));
    out.append(text, 0, n);
  };
  for (const auto& e : entries) {
    put(e.Address);
    put(e.LoginName);
  }
  return out;
}

std::vector<OnlineEntry> DecodeOnlineList(std::string_view bytes) {
  std::vector<OnlineEntry> entries;
  std::size_t at = 0;
  auto take = [&](std::string& out) {
    if (at >= bytes.size()) return false;
    std::size_t n = static_cast<unsigned char>(bytes[at]);
    if (bytes.size() - at - 1 < n) return false;
    out.assign(bytes.substr(at + 1, n));
    at += 1 + n;
    return true;
  };
  while (at < bytes.size()) {
    OnlineEntry e;
    if (!take(e.Address) || !take(e.LoginName)) break;
    entries.push_back(std::move(e));
  }
  return entries;
}

OnlineList::OnlineList(std::filesystem::path ondataFile, std::chrono::milliseconds wait)
    : file_(std::move(ondataFile)), wait_(wait) {}

void OnlineList::Restore() {
  TimedMutexLock lock(OnlineListEvent);
  auto bytes = ReadSmallFile(file_.string(), 1 << 20);
  if (!bytes) return;
  entries_ = DecodeOnlineList(*bytes);
}

void OnlineList::WriteFileLocked() const {
  std::error_code ec;
  if (entries_.empty()) {
    std::filesystem::remove(file_, ec);
  } else {
    ExchangeFileOptions options;
    options.mode = 0600;
    ec = WriteExchangeFile(file_, EncodeOnlineList(entries_), options);
  }
  if (ec) Log("ondata", "cannot write " + file_.string() + ": " + ec.message());
}

bool OnlineList::Register(const std::string& address, const std::string& loginName) {
  if (!OnlineListEvent.TryLockFor(wait_)) return false;
  TimedMutexLock lock(OnlineListEvent, std::adopt_lock);
  for (auto& e : entries_) {
    if (e.Address != address) continue;
    if (e.LoginName == loginName) return true;
    e.LoginName = loginName;
    WriteFileLocked();
    return true;
  }
  entries_.push_back({address, loginName});
  WriteFileLocked();
  return true;
}

bool OnlineList::Unregister(const std::string& address) {
  if (!OnlineListEvent.TryLockFor(wait_)) return false;
  TimedMutexLock lock(OnlineListEvent, std::adopt_lock);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Address == address) {
      entries_.erase(it);
      break;
    }
  }
  WriteFileLocked();
  return true;
}

std::optional<std::string> OnlineList::Lookup(const std::string& address) const {
  if (!OnlineListEvent.TryLockFor(wait_)) return std::nullopt;
  TimedMutexLock lock(OnlineListEvent, std::adopt_lock);
  for (const auto& e : entries_)
    if (e.Address == address) return e.LoginName;
  return std::nullopt;
}

std::optional<std::vector<OnlineEntry>> OnlineList::Snapshot() const {
  if (!OnlineListEvent.TryLockFor(wait_)) return std::nullopt;
  TimedMutexLock lock(OnlineListEvent, std::adopt_lock);
  return entries_;
}

}  // namespace vl::server
