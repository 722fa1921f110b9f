#include "cti/CtiEventFiles.h"

#include "common/platform/ExchangeFile.h"

namespace vl::cti {

CtiEventFiles::CtiEventFiles(std::filesystem::path ownFolder, std::filesystem::path serviceFolder)
    : ownFolder_(std::move(ownFolder)), serviceFolder_(std::move(serviceFolder)) {}

std::error_code CtiEventFiles::WriteEventFiles(CtiEventKind kind, const CtiEventFields& fields) {
  const int counter = counters_[static_cast<std::size_t>(kind)].Take();
  const std::string name = *BuildCtiEventFileName({kind, counter});
  const auto record = EncodeCtiEventRecord(fields);
  const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
  ExchangeFileGroup group;
  if (auto ec = group.Add(serviceFolder_ / name, bytes)) return ec;
  if (auto ec = group.Add(ownFolder_ / name, bytes)) return ec;
  return group.Commit();
}

}  // namespace vl::cti
