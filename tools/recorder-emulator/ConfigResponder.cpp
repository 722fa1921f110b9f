#include "tools/recorder-emulator/ConfigResponder.h"

#include <algorithm>

namespace vl::emu {
namespace {

const std::vector<std::uint8_t> kProgramPreamble = {6, 5, 4, 3, 2, 1, 'P', 'R', 'O'};
const std::vector<std::uint8_t> kQuery = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};
const std::vector<std::uint8_t> kQmsPreamble = {0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<std::uint8_t> kQmsQuery = {0, 1, 2, 3, 4, 5, 6, 7, 'Q', 'U', 'E', 'R', 'Y'};

const ConfigDialect kDigital{"QBX/QCX", kProgramPreamble, 49, kQuery, 27, 9, 27, 26};
const ConfigDialect kQt4{"QT4", kProgramPreamble, 49, kQuery, 32, 9, 32, 26};
const ConfigDialect kQms{"QMS", kQmsPreamble, 54, kQmsQuery, 241, 8, 46, 20};

bool StartsWith(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& head) {
  const std::size_t n = std::min(bytes.size(), head.size());
  return std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin());
}

}  // namespace

const ConfigDialect* ConfigDialectOf(std::string_view serial) {
  if (serial.size() != 15 || !serial.starts_with("KORVID_Q")) return nullptr;
  if ((serial[8] == 'B' || serial[8] == 'C') && serial[10] == 'X') return &kDigital;
  if (serial[8] == 'T' && serial[9] == '4') return &kQt4;
  if (serial[8] == 'M') return &kQms;
  return nullptr;
}

std::vector<std::uint8_t> DefaultConfig(const ConfigDialect& dialect) {
  std::vector<std::uint8_t> c(dialect.configSize, 0);
  const std::uint8_t mac[] = {0x02, 0x4B, 0x56, 0x00, 0x00, 0x01};
  const std::uint8_t ip[] = {192, 168, 0, 200};
  const std::uint8_t receiver[] = {192, 168, 0, 1};
  std::copy(std::begin(mac), std::end(mac), c.begin());
  std::copy(std::begin(ip), std::end(ip), c.begin() + 6);
  std::copy(std::begin(receiver), std::end(receiver), c.begin() + 16);
  if (dialect.modeOffset == 26) {  // DeviceConfig: two UDP ports before the mode
    const std::uint8_t ports[] = {0x13, 0x88, 0x13, 0x88};
    std::copy(std::begin(ports), std::end(ports), c.begin() + 22);
  }
  c[dialect.modeOffset] = 1;
  return c;
}

ConfigResponder::ConfigResponder(const ConfigDialect& dialect) : dialect_(dialect), config_(DefaultConfig(dialect)) {}

bool ConfigResponder::SetConfig(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != dialect_.configSize) return false;
  config_.assign(bytes.begin(), bytes.end());
  return true;
}

ConfigResponder::Head ConfigResponder::Look() const {
  const std::span<const std::uint8_t> head(pending_);
  const bool query = StartsWith(head, dialect_.query);
  // QMS writes and queries share their first eight bytes: a whole query is taken as one.
  const bool write = StartsWith(head, dialect_.writePreamble);
  if (query && head.size() >= dialect_.query.size()) return Head::Query;
  if (write && head.size() >= dialect_.writeSize) return Head::Write;
  return query || write ? Head::Partial : Head::Other;
}

std::vector<std::vector<std::uint8_t>> ConfigResponder::HostWrote(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::uint8_t>> answers;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  for (;;) {
    switch (Look()) {
      case Head::Query:
        if (mode_ != AnswerMode::None) {
          std::vector<std::uint8_t> answer = {'A', 'N', 'S'};
          answer.insert(answer.end(), config_.begin(), config_.end());
          answers.push_back(std::move(answer));
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(dialect_.query.size()));
        continue;
      case Head::Write:
        if (mode_ == AnswerMode::All)
          std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(dialect_.takenFrom), dialect_.takenSize,
                      config_.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(dialect_.writeSize));
        continue;
      case Head::Other:
        // A byte that starts no command (a voice frame, noise) passes by.
        pending_.erase(pending_.begin());
        continue;
      case Head::Partial:
        return answers;
    }
  }
}

}  // namespace vl::emu
