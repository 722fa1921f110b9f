#include "common/platform/WatchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl {

namespace {

using Clock = std::chrono::steady_clock;

// The kernel queues both halves of a rename back to back; a first half still alone after this
// long was a move out of the tree.
constexpr std::chrono::milliseconds kRenameGrace{100};

// Larger than the 61440 bytes the watchers were written for; the kernel hands out whole events.
constexpr std::size_t kReadBufferBytes = 65536;

bool Hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

std::string Join(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + '/' + std::string(name);
}

bool SameOrBelow(const std::string& path, const std::string& folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

struct Entry {
  std::string name;
  bool dir = false;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
};

// The visible entries of a folder; false when it cannot be listed.
bool ListFolder(const std::string& path, std::vector<Entry>& out, int& error) {
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    error = errno;
    return false;
  }
  while (const dirent* e = readdir(d)) {
    if (Hidden(e->d_name)) continue;  // also "." and ".."
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    out.push_back({e->d_name, S_ISDIR(st.st_mode), static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  closedir(d);
  return true;
}

int PollTimeout(Clock::time_point now, std::optional<Clock::time_point> until) {
  if (!until) return -1;
  if (*until <= now) return 0;
  // Rounded up, so a wake never comes before the deadline and spins.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

struct WatchFolder::Impl {
  struct Item {
    enum Kind { Record, PendingMove, Skip, Overflow, End } kind = Record;
    WatchRecord record{};
    // PendingMove: the first half of a rename, waiting for its second half.
    bool dir = false;
    bool hidden = false;
    Clock::time_point deadline{};
    std::error_code error{};  // End
  };

  struct FileState {
    bool dir = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
  };

  std::string root;
  unsigned filters = 0;
  WatchOptions options;
  int inotifyFd = -1;
  int stopFd = -1;
  std::atomic<bool> stopped{false};
  std::error_code error;
  bool ended = false;  // no further events are read once the folder is gone

  // Records in order; a pending first half of a rename holds back everything behind it.
  std::deque<Item> queue;
  std::uint64_t frontSeq = 0;  // sequence number of queue.front()
  std::unordered_map<std::uint32_t, std::uint64_t> pendingMoves;  // cookie -> sequence number

  std::unordered_map<int, std::string> folders;  // watch -> folder relative to root
  int rootWd = -1;
  // Names a scan of a freshly watched folder already reported; the creation the kernel queued
  // for them before the scan is then a repeat.
  std::set<std::pair<int, std::string>> scanned;

  std::vector<std::uint64_t> buffer = std::vector<std::uint64_t>(kReadBufferBytes / sizeof(std::uint64_t));

  std::map<std::string, FileState> snapshot;  // polling mode
  Clock::time_point nextPoll{};

  bool Polling() const { return options.pollInterval.count() > 0; }
  bool Wants(bool dir) const { return (filters & (dir ? WatchFilter::DirName : WatchFilter::FileName)) != 0; }
  std::string Path(const std::string& rel) const { return rel.empty() ? root : root + '/' + rel; }

  void Push(WatchAction action, const std::string& name) {
    queue.push_back({Item::Record, {action, name}});
  }
  void PushIf(WatchAction action, bool dir, const std::string& name) {
    if (Wants(dir)) Push(action, name);
  }
  void PushEnd(int err) {
    if (ended) return;
    ended = true;
    for (auto& [cookie, seq] : pendingMoves) MovedOut(queue[seq - frontSeq]);
    pendingMoves.clear();
    Item end{Item::End};
    end.error = std::error_code(err, std::system_category());
    queue.push_back(std::move(end));
  }

  // A name that appeared complete: created by rename into place or moved in.
  void Arrived(bool dir, const std::string& rel, bool watch) {
    PushIf(WatchAction::Added, dir, rel);
    if (!dir && (filters & WatchFilter::LastWrite)) Push(WatchAction::Modified, rel);
    if (dir && watch && options.subfolders) WatchTree(rel, true);
  }

  std::uint32_t Mask() const {
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                         IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
    if (filters & WatchFilter::LastWrite) mask |= options.everyWrite ? IN_MODIFY : IN_CLOSE_WRITE;
    return mask;
  }

  int AddWatch(const std::string& rel) {
    const int wd = inotify_add_watch(inotifyFd, Path(rel).c_str(), Mask());
    if (wd >= 0) folders[wd] = rel;
    return wd;
  }

  // Watches a folder and, with subfolders, those below it. With report, what they hold is
  // reported as arrived: it came before the watch could see it.
  void WatchTree(const std::string& rel, bool report) {
    const int wd = AddWatch(rel);
    if (wd < 0) return;  // gone again, or not a folder any more
    std::vector<Entry> entries;
    int err = 0;
    if (!ListFolder(Path(rel), entries, err)) return;
    for (const Entry& e : entries) {
      const std::string child = Join(rel, e.name);
      if (report) {
        scanned.emplace(wd, e.name);
        Arrived(e.dir, child, false);
      }
      if (e.dir && options.subfolders) WatchTree(child, report);
    }
  }

  void ForgetWatch(int wd) {
    folders.erase(wd);
    scanned.erase(scanned.lower_bound({wd, std::string()}), scanned.lower_bound({wd + 1, std::string()}));
  }

  // A watched folder left the tree: its watches would report from outside it.
  void DropTree(const std::string& rel) {
    std::vector<int> gone;
    for (const auto& [wd, path] : folders)
      if (wd != rootWd && SameOrBelow(path, rel)) gone.push_back(wd);
    for (int wd : gone) {
      inotify_rm_watch(inotifyFd, wd);
      ForgetWatch(wd);
    }
  }

  // A folder renamed inside the tree: the watches follow the folders, their names must too.
  void RenameTree(const std::string& from, const std::string& to) {
    bool found = false;
    for (auto& [wd, path] : folders) {
      if (wd == rootWd || !SameOrBelow(path, from)) continue;
      path = to + path.substr(from.size());
      found = true;
    }
    // Renamed before its creation was read, so the watch could not be placed then.
    if (!found && options.subfolders) WatchTree(to, true);
  }

  void MovedOut(Item& from) {
    from.kind = Item::Skip;
    if (from.hidden) return;
    if (Wants(from.dir)) {
      from.kind = Item::Record;
      from.record.action = WatchAction::Removed;
    }
    if (from.dir) DropTree(from.record.name);
  }

  void ExpireMoves(Clock::time_point now) {
    for (auto it = pendingMoves.begin(); it != pendingMoves.end();) {
      Item& from = queue[it->second - frontSeq];
      if (from.deadline > now) {
        ++it;
        continue;
      }
      MovedOut(from);
      it = pendingMoves.erase(it);
    }
  }

  void MovedIn(std::uint32_t cookie, const std::string& rel, bool dir, bool hidden, bool repeat) {
    const auto p = pendingMoves.find(cookie);
    if (p == pendingMoves.end()) {
      if (!hidden && !repeat) Arrived(dir, rel, true);
      return;
    }
    Item& from = queue[p->second - frontSeq];
    pendingMoves.erase(p);
    from.kind = Item::Skip;
    const std::string oldRel = from.record.name;
    if (from.hidden) {
      if (!hidden && !repeat) Arrived(dir, rel, true);  // written under a temporary name
    } else if (hidden) {
      if (Wants(dir)) {
        from.kind = Item::Record;
        from.record.action = WatchAction::Removed;
      }
      if (dir) DropTree(oldRel);
    } else {
      if (!repeat && Wants(dir)) {
        from.kind = Item::Record;
        from.record.action = WatchAction::RenamedOldName;
        Push(WatchAction::RenamedNewName, rel);
      }
      if (dir) RenameTree(oldRel, rel);
    }
  }

  void Overflowed() {
    for (auto& [cookie, seq] : pendingMoves) MovedOut(queue[seq - frontSeq]);
    pendingMoves.clear();
    scanned.clear();
    queue.push_back({Item::Overflow});
    if (!options.subfolders) return;
    // Creations and renames of folders may be among the lost events: place the watches anew.
    std::set<int> seen{rootWd};
    Rewatch(std::string(), seen);
    std::vector<int> stale;
    for (const auto& [wd, path] : folders)
      if (!seen.count(wd)) stale.push_back(wd);
    for (int wd : stale) {
      inotify_rm_watch(inotifyFd, wd);
      ForgetWatch(wd);
    }
  }

  void Rewatch(const std::string& rel, std::set<int>& seen) {
    std::vector<Entry> entries;
    int err = 0;
    if (!ListFolder(Path(rel), entries, err)) return;
    for (const Entry& e : entries) {
      if (!e.dir) continue;
      const std::string child = Join(rel, e.name);
      const int wd = AddWatch(child);  // the same watch again for a folder already watched
      if (wd < 0) continue;
      seen.insert(wd);
      Rewatch(child, seen);
    }
  }

  void OnEvent(const inotify_event& ev, std::string_view name) {
    if (ev.mask & IN_Q_OVERFLOW) {
      Overflowed();
      return;
    }
    const auto f = folders.find(ev.wd);
    if (f == folders.end()) return;  // a watch already given up
    if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      if (ev.wd == rootWd) {
        PushEnd(ENOENT);
      } else if (ev.mask & IN_IGNORED) {
        ForgetWatch(ev.wd);
      }
      return;
    }
    if (name.empty()) return;
    const bool dir = (ev.mask & IN_ISDIR) != 0;
    const bool hidden = Hidden(name);
    const std::string rel = Join(f->second, name);
    bool repeat = false;
    if (const auto s = scanned.find({ev.wd, std::string(name)}); s != scanned.end()) {
      repeat = (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      scanned.erase(s);
    }

    if (ev.mask & IN_CREATE) {
      if (hidden || repeat) return;
      PushIf(WatchAction::Added, dir, rel);
      if (dir && options.subfolders) WatchTree(rel, true);
    } else if (ev.mask & IN_DELETE) {
      if (!hidden) PushIf(WatchAction::Removed, dir, rel);
    } else if (ev.mask & (IN_CLOSE_WRITE | IN_MODIFY)) {
      if (!hidden && !dir) Push(WatchAction::Modified, rel);
    } else if (ev.mask & IN_MOVED_FROM) {
      Item from{Item::PendingMove, {WatchAction::RenamedOldName, rel}, dir, hidden, Clock::now() + kRenameGrace};
      // A cookie seen twice would be a kernel fault; the older half then stands alone.
      if (const auto old = pendingMoves.find(ev.cookie); old != pendingMoves.end()) {
        MovedOut(queue[old->second - frontSeq]);
        pendingMoves.erase(old);
      }
      pendingMoves[ev.cookie] = frontSeq + queue.size();
      queue.push_back(std::move(from));
    } else if (ev.mask & IN_MOVED_TO) {
      MovedIn(ev.cookie, rel, dir, hidden, repeat);
    }
  }

  void ReadEvents() {
    auto* bytes = reinterpret_cast<char*>(buffer.data());
    const ssize_t n = read(inotifyFd, bytes, kReadBufferBytes);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) PushEnd(errno);
      return;
    }
    std::size_t off = 0;
    const auto size = static_cast<std::size_t>(n);
    while (!ended && size - off >= sizeof(inotify_event)) {
      inotify_event ev;
      std::memcpy(&ev, bytes + off, sizeof ev);
      if (ev.len > size - off - sizeof ev) break;  // never split by the kernel; refuse if it were
      const char* namePtr = bytes + off + sizeof ev;
      OnEvent(ev, std::string_view(namePtr, strnlen(namePtr, ev.len)));
      off += sizeof ev + ev.len;
    }
  }

  bool Scan(const std::string& rel, std::map<std::string, FileState>& out, int& err) {
    std::vector<Entry> entries;
    if (!ListFolder(Path(rel), entries, err)) return false;
    for (const Entry& e : entries) {
      const std::string child = Join(rel, e.name);
      out[child] = {e.dir, e.size, e.mtimeNs};
      int ignored = 0;
      if (e.dir && options.subfolders) Scan(child, out, ignored);  // a folder may vanish meanwhile
    }
    return true;
  }

  void PollOnce() {
    std::map<std::string, FileState> now;
    int err = 0;
    if (!Scan(std::string(), now, err)) {
      PushEnd(err);
      return;
    }
    // Removals deepest first, as a folder's content goes before the folder.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
      if (!now.count(it->first)) PushIf(WatchAction::Removed, it->second.dir, it->first);
    for (const auto& [name, st] : now) {
      const auto old = snapshot.find(name);
      if (old == snapshot.end()) {
        Arrived(st.dir, name, false);
      } else if (old->second.dir != st.dir) {
        PushIf(WatchAction::Removed, old->second.dir, name);
        Arrived(st.dir, name, false);
      } else if (!st.dir && (filters & WatchFilter::LastWrite) &&
                 (old->second.size != st.size || old->second.mtimeNs != st.mtimeNs)) {
        Push(WatchAction::Modified, name);
      }
    }
    snapshot = std::move(now);
  }

  void Open() {
    stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
      error = std::error_code(errno, std::system_category());
      return;
    }
    if (Polling()) {
      int err = 0;
      if (!Scan(std::string(), snapshot, err)) error = std::error_code(err, std::system_category());
      nextPoll = Clock::now() + options.pollInterval;
      return;
    }
    inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd < 0) {
      error = std::error_code(errno, std::system_category());
      return;
    }
    rootWd = AddWatch(std::string());
    if (rootWd < 0) {
      error = std::error_code(errno, std::system_category());
      return;
    }
    if (options.subfolders) {
      std::set<int> seen;
      Rewatch(std::string(), seen);
    }
  }

  WatchStatus Next(WatchRecord& record, std::chrono::milliseconds timeout) {
    if (stopped.load()) return WatchStatus::Stopped;
    if (error) return WatchStatus::Failed;
    const std::optional<Clock::time_point> until =
        timeout.count() < 0 ? std::nullopt : std::optional(Clock::now() + timeout);
    for (;;) {
      if (stopped.load()) return WatchStatus::Stopped;
      while (!queue.empty() && queue.front().kind != Item::PendingMove) {
        Item item = std::move(queue.front());
        queue.pop_front();
        ++frontSeq;
        switch (item.kind) {
          case Item::Record:
            record = std::move(item.record);
            return WatchStatus::Record;
          case Item::Overflow:
            return WatchStatus::Overflow;
          case Item::End:
            error = item.error;
            return WatchStatus::Failed;
          default:
            break;
        }
      }

      auto now = Clock::now();
      std::optional<Clock::time_point> wake = until;
      if (!pendingMoves.empty()) {
        const auto first = queue.front().deadline;  // the oldest pending half
        wake = wake ? std::min(*wake, first) : first;
      }
      if (Polling()) wake = wake ? std::min(*wake, nextPoll) : nextPoll;

      pollfd fds[2] = {{stopFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
      const nfds_t count = (Polling() || ended) ? 1 : 2;
      const int ready = poll(fds, count, PollTimeout(now, wake));
      if (ready < 0 && errno != EINTR) {
        error = std::error_code(errno, std::system_category());
        return WatchStatus::Failed;
      }
      if (stopped.load() || (fds[0].revents & POLLIN)) return WatchStatus::Stopped;
      if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) ReadEvents();

      now = Clock::now();
      if (!pendingMoves.empty()) ExpireMoves(now);
      if (Polling() && now >= nextPoll) {
        PollOnce();
        nextPoll = now + options.pollInterval;
      }
      const bool deliverable = !queue.empty() && queue.front().kind != Item::PendingMove;
      if (!deliverable && until && now >= *until) return WatchStatus::Timeout;
    }
  }

  ~Impl() {
    if (inotifyFd >= 0) close(inotifyFd);
    if (stopFd >= 0) close(stopFd);
  }
};

WatchFolder::WatchFolder(std::string folder, unsigned filters, WatchOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(folder);
  while (impl_->root.size() > 1 && impl_->root.back() == '/') impl_->root.pop_back();
  impl_->filters = filters;
  impl_->options = options;
  impl_->Open();
}

WatchFolder::~WatchFolder() = default;

std::error_code WatchFolder::Run(const Handler& handler, const std::function<void()>& rescan) {
  WatchRecord record;
  for (;;) {
    switch (Next(record, kForever)) {
      case WatchStatus::Record:
        handler(record);
        break;
      case WatchStatus::Overflow:
        if (rescan) rescan();
        break;
      case WatchStatus::Stopped:
        return {};
      case WatchStatus::Failed:
        return impl_->error;
      case WatchStatus::Timeout:
        break;
    }
  }
}

WatchStatus WatchFolder::Next(WatchRecord& record, std::chrono::milliseconds timeout) {
  return impl_->Next(record, timeout);
}

void WatchFolder::Stop() {
  impl_->stopped.store(true);
  if (impl_->stopFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(impl_->stopFd, &one, sizeof one);
  }
}

std::error_code WatchFolder::Error() const { return impl_->error; }

const std::string& WatchFolder::Folder() const { return impl_->root; }

}  // namespace vl
