#include "service/LineFiles.h"

#include "common/ExchangeCounter.h"
#include "common/NumberFile.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

// One counter per kind for all QT threads of the process.
ExchangeCounter gNumberCounter = ExchangeCounter::ForNumberFiles();
ExchangeCounter gRingingCounter = ExchangeCounter::ForNumberFiles();
ExchangeCounter gLineFreeCounter = ExchangeCounter::ForNumberFiles();

std::string Name(LineFileKind kind, const std::string& serial, int line, ExchangeCounter& counter) {
  return BuildLineFileName({kind, serial, line, counter.Take()}).value_or(std::string());
}

}  // namespace

void LineFiles::WriteNumberFile(std::string_view number, bool incoming, int line) const {
  std::string name = Name(LineFileKind::Number, serial_, line, gNumberCounter);
  if (name.empty()) return;
  auto bytes = EncodeNumberRecord(number, incoming);
  WriteExchangeFile(serverFolder_ / name, bytes);
  WriteExchangeFile(serviceFolder_ / name, bytes);
}

void LineFiles::WriteRingingFile(int lineIndex) const {
  std::string name = Name(LineFileKind::Ringing, serial_, lineIndex, gRingingCounter);
  if (!name.empty()) WriteExchangeFile(serverFolder_ / name, EncodeLineNotice());
}

void LineFiles::WriteLineFreeFile(int lineIndex) const {
  std::string name = Name(LineFileKind::LineFree, serial_, lineIndex, gLineFreeCounter);
  if (!name.empty()) WriteExchangeFile(serverFolder_ / name, EncodeLineNotice());
}

}  // namespace vl
