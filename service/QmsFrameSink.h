// Where a QMS recorder's USB stream goes once it is cut into frames: each frame holds one UDP
// datagram of IP telephony with its two IPv4 addresses. The QMS thread (GetQMSThread) owns one
// sink, made for it by the form's factory when the thread starts and destroyed when it ends, so
// what the sink gathers per device (the audio of its calls) lives as long as the device's link.
//
// The thread hands on only frames longer than kMinQmsFrame bytes, never the first one after it
// started (a piece), and none while the device sends over the network (transfer mode 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vl {

struct CaptureContext;

// Test hook: the environment entry naming a folder where VLService keeps every frame its QMS
// threads hand on (CaptureContext::TEST_qmsFrameLog).
inline constexpr const char* kTestQmsFramesEnv = "VOCALON_TEST_QMS_FRAMES";

// Frames of this many bytes or fewer are dropped by the thread.
inline constexpr std::size_t kMinQmsFrame = 30;

class QmsFrameSink {
 public:
  virtual ~QmsFrameSink() = default;
  // One frame, on the device's thread, as the device sent it between two delimiters.
  virtual void ParseQMSFrame(std::span<const std::uint8_t> frame) = 0;
};

// Makes the sink of the QMS thread of serial; null where the frames are not recorded.
using QmsFrameSinkFactory =
    std::function<std::unique_ptr<QmsFrameSink>(const CaptureContext& context, const std::string& serial)>;

}  // namespace vl
