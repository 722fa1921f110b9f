#include "console/DownloadJob.h"

#include <QMetaObject>

#include "console/core/ConsoleLog.h"

namespace vl::console {

DownloadJob::DownloadJob(std::vector<DownloadItem> items, TransferOptions options, QObject* parent)
    : QObject(parent), items_(std::move(items)), options_(std::move(options)) {
  options_.cancel = &cancel_;
}

DownloadJob::~DownloadJob() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void DownloadJob::Start() {
  options_.progress = [this](std::uint64_t bytes) {
    QMetaObject::invokeMethod(this, [this, bytes] { emit Progress(static_cast<qint64>(bytes)); },
                              Qt::QueuedConnection);
  };
  thread_ = std::thread([this] {
    for (DownloadItem& item : items_) {
      item.result = DownloadRecording(item.row, item.path, options_);
      if (item.result != TransferResult::Ok)
        Log("download", item.path.string() + ": " + TransferResultText(item.result));
    }
    QMetaObject::invokeMethod(this, [this] { emit Finished(); }, Qt::QueuedConnection);
  });
}

}  // namespace vl::console
