#include "manager/IpNumberTh.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/platform/WholeFile.h"

#include "common/IpCallRecord.h"
#include "common/NumberFile.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

// Reads up to limit bytes; nullopt when it did not open.
std::optional<std::vector<std::uint8_t>> ReadUpTo(const std::string& path, std::size_t limit) {
  std::error_code ec;
  std::optional<std::string> bytes = ReadFileStart(path, limit, ec);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Filed before the file goes, so whoever sees it gone finds its numbers.
struct Drop {
  std::string path;
  ~Drop() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

void HandleNumberFile(const std::string& folder, std::string_view name, CallInfoTables& tables) {
  std::string path = folder + "/" + std::string(name);
  if (name.size() > 9 && name.starts_with("ip")) {
    auto bytes = ReadUpTo(path, kIpCallRecordSize + 1);
    if (!bytes) return;
    std::optional<IpCallRecord> record = ParseIpCallRecord(*bytes);
    Drop drop{path};
    if (!record) return;
    char channel[8];
    std::snprintf(channel, sizeof channel, "%02d", record->channel);
    tables.PutIpNumber({record->startKey, record->serial, channel, record->number, record->name,
                        record->flag ? "1" : "0"});
  } else if (name.starts_with("numberqt")) {
    std::optional<LineFileName> fileName = ParseLineFileName(name);
    auto bytes = ReadUpTo(path, 256);
    if (!bytes) return;
    Drop drop{path};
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
