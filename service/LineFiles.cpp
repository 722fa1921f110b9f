#include "service/LineFiles.h"

#include "common/NumberFile.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

std::string Name(LineFileKind kind, const std::string& serial, int line, ExchangeCounter& counter) {
  return BuildLineFileName({kind, serial, line, counter.Take()}).value_or(std::string());
}

}  // namespace

void LineFiles::WriteNumberFile(std::string_view number, bool incoming, int line) const {
  std::string name = Name(LineFileKind::Number, serial_, line, counters_.number);
  if (name.empty()) return;
  auto bytes = EncodeNumberRecord(number, incoming);
  WriteExchangeFile(serverFolder_ / name, bytes);
  WriteExchangeFile(serviceFolder_ / name, bytes);
}

void LineFiles::WriteRingingFile(int lineIndex) const {
  std::string name = Name(LineFileKind::Ringing, serial_, lineIndex, counters_.ringing);
  if (!name.empty()) WriteExchangeFile(serverFolder_ / name, EncodeLineNotice());
}

void LineFiles::WriteLineFreeFile(int lineIndex) const {
  std::string name = Name(LineFileKind::LineFree, serial_, lineIndex, counters_.lineFree);
  if (!name.empty()) WriteExchangeFile(serverFolder_ / name, EncodeLineNotice());
}

}  // namespace vl
