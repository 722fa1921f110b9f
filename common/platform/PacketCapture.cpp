#include "common/platform/PacketCapture.h"

#include <poll.h>
#include <pcap/pcap.h>
#include <sys/eventfd.h>
#include <sys/time.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "common/platform/Mutex.h"
#include "common/platform/UniqueFd.h"

namespace vl {
namespace {

// The capture file that frames sent through capture files go to: one per path for the process,
// open while a file source that may send into it lives.
class FrameSink {
 public:
  static std::shared_ptr<FrameSink> For(const std::string& path) {
    static Mutex registryMutex;
    static std::map<std::string, std::weak_ptr<FrameSink>> registry;
    MutexLock lock(registryMutex);
    if (auto open = registry[path].lock()) return open;
    auto sink = std::shared_ptr<FrameSink>(new FrameSink(path));
    registry[path] = sink;
    return sink;
  }
  ~FrameSink() {
    if (dumper_) pcap_dump_close(dumper_);
    if (dead_) pcap_close(dead_);
  }

  std::error_code Write(std::span<const std::uint8_t> frame) {
    MutexLock lock(mutex_);
    if (!dumper_) {
      // Appended: a sink reopened by a later source keeps what earlier ones sent.
      if (!dead_) dead_ = pcap_open_dead(DLT_EN10MB, kCaptureSnapshot);
      if (dead_) dumper_ = pcap_dump_open_append(dead_, path_.c_str());
      if (!dumper_) return std::make_error_code(std::errc::io_error);
    }
    pcap_pkthdr header{};
    gettimeofday(&header.ts, nullptr);
    header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, frame.data());
    if (pcap_dump_flush(dumper_) != 0) return std::make_error_code(std::errc::io_error);
    return {};
  }

 private:
  explicit FrameSink(std::string path) : path_(std::move(path)) {}
  const std::string path_;
  Mutex mutex_;
  pcap_t* dead_ GUARDED_BY(mutex_) = nullptr;
  pcap_dumper_t* dumper_ GUARDED_BY(mutex_) = nullptr;
};

}  // namespace

struct PacketCapture::Handle {
  pcap_t* pcap = nullptr;
  bool file = false;
  std::shared_ptr<FrameSink> sink;  // a file's, when $VOCALON_PCAP_OUT names one
  Mutex injectMutex;                // one send at a time on the handle
  ~Handle() {
    if (pcap) pcap_close(pcap);
  }
};

std::vector<CaptureSource> ListCaptureSources(std::string& error) {
  std::vector<CaptureSource> out;
  if (const char* files = std::getenv(kPcapFilesVariable); files && *files) {
    std::string list = files;
    std::size_t at = 0;
    while (at <= list.size()) {
      std::size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      if (end > at) out.push_back({list.substr(at, end - at), true});
      at = end + 1;
    }
    return out;
  }
  char reason[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* all = nullptr;
  if (pcap_findalldevs(&all, reason) != 0) {
    error = reason;
    return out;
  }
  for (pcap_if_t* d = all; d; d = d->next)
    if (d->name && std::string_view(d->name) != "any") out.push_back({d->name, false});
  pcap_freealldevs(all);
  return out;
}

std::unique_ptr<PacketCapture> PacketCapture::Open(const CaptureSource& source, std::string& error) {
  char reason[PCAP_ERRBUF_SIZE] = {};
  auto handle = std::make_unique<Handle>();
  handle->file = source.file;
  if (source.file) {
    handle->pcap = pcap_open_offline(source.name.c_str(), reason);
    if (!handle->pcap) {
      error = reason;
      return nullptr;
    }
    if (const char* out = std::getenv(kPcapOutVariable); out && *out) handle->sink = FrameSink::For(out);
  } else {
    handle->pcap = pcap_create(source.name.c_str(), reason);
    if (!handle->pcap) {
      error = reason;
      return nullptr;
    }
    pcap_set_snaplen(handle->pcap, kCaptureSnapshot);
    pcap_set_promisc(handle->pcap, 1);
    pcap_set_immediate_mode(handle->pcap, 1);
    int status = pcap_activate(handle->pcap);
    if (status < 0) {
      error = pcap_geterr(handle->pcap);
      if (error.empty()) error = pcap_statustostr(status);
      return nullptr;
    }
    // Reads wait in poll() beside the stop signal, never inside libpcap.
    if (pcap_setnonblock(handle->pcap, 1, reason) != 0 || pcap_get_selectable_fd(handle->pcap) < 0) {
      error = "no pollable descriptor";
      return nullptr;
    }
  }
  if (pcap_datalink(handle->pcap) != DLT_EN10MB) {
    error = std::string("not Ethernet (") + (pcap_datalink_val_to_name(pcap_datalink(handle->pcap)) ?: "?") + ")";
    return nullptr;
  }
  return std::unique_ptr<PacketCapture>(new PacketCapture(std::move(handle)));
}

PacketCapture::PacketCapture(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
PacketCapture::~PacketCapture() = default;

PacketCapture::End PacketCapture::Run(std::stop_token stop,
                                      const std::function<void(std::span<const std::uint8_t>)>& frame,
                                      std::string& error) {
  pcap_t* p = handle_->pcap;
  auto next = [&]() -> int {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int r = pcap_next_ex(p, &header, &data);
    if (r == 1) frame({data, header->caplen});
    return r;
  };
  if (handle_->file) {
    while (!stop.stop_requested()) {
      int r = next();
      if (r == PCAP_ERROR_BREAK) return End::FileEnd;
      if (r < 0) {
        error = pcap_geterr(p);
        return End::Failed;
      }
    }
    return End::Stopped;
  }
  UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) {
    error = "eventfd failed";
    return End::Failed;
  }
  std::stop_callback onStop(stop, [&] {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake.Get(), &one, sizeof one);
  });
  pollfd fds[2] = {{pcap_get_selectable_fd(p), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
  while (!stop.stop_requested()) {
    int r = 0;
    while ((r = next()) == 1 && !stop.stop_requested()) {
    }
    if (r < 0) {
      error = pcap_geterr(p);
      return End::Failed;
    }
    if (stop.stop_requested()) break;
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      error = "poll failed";
      return End::Failed;
    }
  }
  return End::Stopped;
}

std::error_code PacketCapture::Inject(std::span<const std::uint8_t> frame) {
  if (handle_->file)
    return handle_->sink ? handle_->sink->Write(frame) : std::make_error_code(std::errc::operation_not_supported);
  MutexLock lock(handle_->injectMutex);
  if (pcap_inject(handle_->pcap, frame.data(), frame.size()) < 0) return std::make_error_code(std::errc::io_error);
  return {};
}

}  // namespace vl
