// Downloads recordings in a thread of its own, one after the other, and reports on the
// GUI thread when all are done. Cancelling ends the current download at once; the files
// not yet complete are not touched.
#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/core/RecordingTransfer.h"

namespace vl::console {

struct DownloadItem {
  RecordRow row;
  std::filesystem::path path;
  TransferResult result = TransferResult::Cancelled;
};

class DownloadJob : public QObject {
  Q_OBJECT
 public:
  DownloadJob(std::vector<DownloadItem> items, TransferOptions options, QObject* parent);
  ~DownloadJob() override;
  void Start();
  void Cancel() { cancel_ = true; }
  const std::vector<DownloadItem>& Items() const { return items_; }

 signals:
  void Progress(qint64 bytes);
  void Finished();

 private:
  std::vector<DownloadItem> items_;
  TransferOptions options_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace vl::console
