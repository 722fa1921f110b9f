#include "service/StereoRecording.h"

#include <algorithm>

#include "common/Names.h"
#include "common/WavHeader.h"
#include "common/platform/File.h"
#include "service/QtLineRecording.h"

namespace vl {
namespace {

// The data size a header can state.
std::uint32_t HeaderDataSize(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFull - (kStereoHeaderSize - 8)));
}

}  // namespace

StereoRecording::StereoRecording(const CaptureContext& context, std::string serial, std::string lineField)
    : context_(context),
      serial_(std::move(serial)),
      lineField_(std::move(lineField)),
      ring_(new std::uint8_t[kRingSize]) {}

void StereoRecording::Start() {
  path_ = context_.managerFolder / names::kTempData /
          RecordingFileName(context_.clock->WallNow(), serial_, lineField_);
  recording_ = true;
  pending_ = 0;
  dataSize_ = 0;
  std::error_code error;
  File file = File::Open(path_, FileAccess::Create, error, 0660);
  if (!file) {
    if (context_.log) context_.log(serial_, "Ошибка начала записи файла " + path_.string());
    return;
  }
  if (file.WriteAt(0, BuildStereoHeader(kTagAlaw, kStereoCreationDataSize)) && context_.log)
    context_.log(serial_, "Ошибка дескриптора начала записи файла " + path_.string());
}

bool StereoRecording::Write(bool finishing) {
  std::error_code error;
  File file = File::Open(path_, FileAccess::Update, error);
  if (!file) {
    if (context_.log)
      context_.log(serial_, std::string(finishing ? "Ошибка конца записи файла " : "Ошибка записи файла ") +
                                path_.string());
    return false;
  }
  const std::size_t start = (writePos_ + kRingSize - pending_) % kRingSize;
  const std::size_t first = std::min(pending_, kRingSize - start);
  bool ok = !file.WriteAt(0, BuildStereoHeader(kTagAlaw, HeaderDataSize(dataSize_))) &&
            !file.SeekToEnd() && !file.Write(std::span(ring_.get() + start, first)) &&
            !file.Write(std::span(ring_.get(), pending_ - first));
  if (!ok && !finishing && context_.log) context_.log(serial_, "Ошибка дескриптора записи файла " + path_.string());
  return ok;
}

void StereoRecording::Append() {
  if (!recording_) return;
  if (pending_ > 0 || dataSize_ == 0) {
    if (!Write(false)) dataSize_ -= pending_;
  }
  pending_ = 0;
}

void StereoRecording::Finish(bool renameNow) {
  if (!recording_) return;
  if (!Write(true)) dataSize_ -= pending_;
  pending_ = 0;
  recording_ = false;
  dataSize_ = 0;
  const std::filesystem::path path = std::move(path_);
  path_.clear();
  if (renameNow || !context_.renamer)
    FinishRename(path.parent_path(), path.filename().string(), context_.log, *context_.clock);
  else
    context_.renamer->Start(path);
}

}  // namespace vl
