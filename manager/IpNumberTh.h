// The number-file reader: takes the IP-call data and the QT number files that VLService
// leaves in its own folder, deletes each, and keeps its numbers for the movers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/platform/TThread.h"
#include "common/platform/WatchFolder.h"
#include "manager/CallInfoTables.h"

namespace vl {

// Reads, deletes and files one number file of folder (other names are left alone).
void HandleNumberFile(const std::string& folder, std::string_view name, CallInfoTables& tables);

class IpNumberTh : public TThread {
 public:
  IpNumberTh(std::string serviceFolder, CallInfoTables& tables);
  ~IpNumberTh() override;

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  std::string folder_;
  CallInfoTables& tables_;
  std::unique_ptr<WatchFolder> watch_;
};

}  // namespace vl
