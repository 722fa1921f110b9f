#include "manager/IpNumberTh.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "common/IpCallRecord.h"
#include "common/NumberFile.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

// Reads up to limit bytes; nullopt when it did not open.
std::optional<std::vector<std::uint8_t>> ReadUpTo(const std::string& path, std::size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = read(fd, bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

}  // namespace

void HandleNumberFile(const std::string& folder, std::string_view name, CallInfoTables& tables) {
  std::string path = folder + "/" + std::string(name);
  if (name.size() > 9 && name.starts_with("ip")) {
    auto bytes = ReadUpTo(path, kIpCallRecordSize + 1);
    if (!bytes) return;
    std::optional<IpCallRecord> record = ParseIpCallRecord(*bytes);
    // Filed before the file goes, so whoever sees it gone finds its numbers.
    struct Drop {
      std::string path;
      ~Drop() { unlink(path.c_str()); }
    } drop{path};
    if (!record) return;
    char channel[8];
    std::snprintf(channel, sizeof channel, "%02d", record->channel);
    tables.PutIpNumber({record->startKey, record->serial, channel, record->number, record->name,
                        record->flag ? "1" : "0"});
  } else if (name.starts_with("numberqt")) {
    std::optional<LineFileName> fileName = ParseLineFileName(name);
    auto bytes = ReadUpTo(path, 256);
    if (!bytes) return;
    struct Drop {
      std::string path;
      ~Drop() { unlink(path.c_str()); }
    } drop{path};
    if (!fileName || fileName->kind != LineFileKind::Number) return;
    std::optional<QtNumberRecord> record = ParseNumberRecord(*bytes);
    if (!record || record->number.empty()) return;
    tables.PutQtNumber({fileName->serial, std::to_string(fileName->line), record->number, record->incoming});
  }
}

IpNumberTh::IpNumberTh(std::string serviceFolder, CallInfoTables& tables)
    : folder_(std::move(serviceFolder)),
      tables_(tables),
      watch_(std::make_unique<WatchFolder>(folder_, WatchFilter::LastWrite)) {}

IpNumberTh::~IpNumberTh() { TerminateAndWait(); }

void IpNumberTh::TerminatedSet() { watch_->Stop(); }

void IpNumberTh::Execute() {
  std::error_code ec = watch_->Run([this](const WatchRecord& r) {
    if (r.action == WatchAction::Modified) HandleNumberFile(folder_, r.name, tables_);
  });
  if (ec) LogManager("the watch of the VLService folder ended: " + ec.message());
}

}  // namespace vl
