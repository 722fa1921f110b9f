// Frames of the network as libpcap gives them: every Ethernet interface of the machine (the
// pseudo-interface "any" skipped), promiscuous, immediate mode, snapshot 65536, no filter; or,
// when $VOCALON_PCAP_FILES names capture files (':' between them), those files in place of
// the interfaces, read once to their end (tests and replays).
//
// Frames sent through an interface go out with pcap_inject. A capture file cannot send: what is
// sent through one is appended to the capture file named by $VOCALON_PCAP_OUT (shared by every
// file source of the process, flushed frame by frame, so a reader sees each at once) and counts
// as sent; without that variable every send through a file fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

namespace vl {

struct CaptureSource {
  std::string name;   // interface name or file path
  bool file = false;
};

inline constexpr const char* kPcapFilesVariable = "VOCALON_PCAP_FILES";
inline constexpr const char* kPcapOutVariable = "VOCALON_PCAP_OUT";
inline constexpr int kCaptureSnapshot = 65536;

// The files of $VOCALON_PCAP_FILES when set, else every interface libpcap lists but "any".
// error gets libpcap's reason when the interfaces cannot be listed.
std::vector<CaptureSource> ListCaptureSources(std::string& error);

class PacketCapture {
 public:
  // nullptr and the reason when the source does not open or is no Ethernet source.
  static std::unique_ptr<PacketCapture> Open(const CaptureSource& source, std::string& error);
  ~PacketCapture();
  PacketCapture(const PacketCapture&) = delete;
  PacketCapture& operator=(const PacketCapture&) = delete;

  enum class End { Stopped, FileEnd, Failed };
  // Hands every frame (its captured bytes) to frame until stop is requested, a file ends or
  // the source fails (error then says why).
  End Run(std::stop_token stop, const std::function<void(std::span<const std::uint8_t>)>& frame,
          std::string& error);
  // Sends one raw frame on the interface (or into the sink of a capture file). May be called
  // from any thread, also while Run reads.
  std::error_code Inject(std::span<const std::uint8_t> frame);

 private:
  struct Handle;
  explicit PacketCapture(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace vl
