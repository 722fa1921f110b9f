// The online-console list: the address and login name of every logged-in console, in the
// order of their first login, one entry per address. It decides who may send requests
// other than login and probe, and where pushes go. Every change is mirrored into the file
// `ondata` of the manager folder (mode 0600: it names the users), so a restart of the
// modules keeps the consoles logged in.
//
// The guard is OnlineListEvent. Every method takes it for at most the wait given at
// construction and gives up (nullopt / false) when it is not free by then; nobody ever
// reads or writes a console while holding it: pushes walk a copy (Snapshot).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Mutex.h"

namespace vl::server {

struct OnlineEntry {
  std::string Address;    // dotted IPv4 text of the login connection's peer
  std::string LoginName;  // CP1251, as received in the login request

  friend bool operator==(const OnlineEntry&, const OnlineEntry&) = default;
};

// `ondata`: per entry a length byte and the address, a length byte and the name; no
// header, no terminator. Texts longer than 255 bytes are cut (none ever is).
std::string EncodeOnlineList(const std::vector<OnlineEntry>& entries);

// Every complete entry; an entry cut short by the end of the bytes is dropped.
std::vector<OnlineEntry> DecodeOnlineList(std::string_view bytes);

class OnlineList {
 public:
  OnlineList(std::filesystem::path ondataFile, std::chrono::milliseconds wait);

  // Start-up only, before any other thread runs: the entries of `ondata`, if it exists.
  void Restore();

  // Appends the address or renames its entry; rewrites `ondata` when the list changed.
  // False when the guard was not obtained.
  bool Register(const std::string& address, const std::string& loginName);
  // Removes the address's entry; rewrites `ondata`, or deletes it when the list is empty.
  bool Unregister(const std::string& address);
  // The login name recorded for the address; nullopt when not listed or the guard was
  // not obtained (both refuse the request).
  std::optional<std::string> Lookup(const std::string& address) const;
  // A copy of the entries in list order; nullopt when the guard was not obtained.
  std::optional<std::vector<OnlineEntry>> Snapshot() const;

  const std::filesystem::path& File() const { return file_; }

 private:
  void WriteFileLocked() const REQUIRES(OnlineListEvent);

  const std::filesystem::path file_;
  const std::chrono::milliseconds wait_;
  mutable TimedMutex OnlineListEvent;
  // OnlineAddresses and OnlineNames as one list of pairs.
  std::vector<OnlineEntry> entries_ GUARDED_BY(OnlineListEvent);
};

}  // namespace vl::server
