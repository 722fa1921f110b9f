#include "tools/recorder-emulator/QmsFrameSource.h"

#include <algorithm>

#include "tools/recorder-emulator/ScenarioText.h"

namespace vl::emu {
namespace {

const ConfigDialect& QmsDialect() { return *ConfigDialectOf("KORVID_QMS00001"); }

bool HexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (!ScenarioNumber(text.substr(i, 2), value, 16)) return false;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace

QmsFrameSource::QmsFrameSource(std::vector<std::vector<std::uint8_t>> pieces)
    : pieces_(std::move(pieces)), responder_(QmsDialect()) {}

std::vector<std::uint8_t> QmsFrameSource::Framed(std::vector<std::uint8_t> frame) {
  frame.insert(frame.end(), kDelimiter.begin(), kDelimiter.end());
  return frame;
}

std::unique_ptr<QmsFrameSource> QmsFrameSource::Create(std::string_view scenarioText, std::string& error) {
  std::vector<std::vector<std::uint8_t>> pieces;
  std::vector<std::uint8_t> config;
  AnswerMode mode = AnswerMode::All;
  const std::size_t configSize = QmsDialect().configSize;
  bool ok = ForEachScenarioLine(
      scenarioText,
      [&](const std::vector<std::string_view>& t, std::string& why) {
        const std::string_view what = t[0];
        if (t.size() != 2) return why = "expected \"" + std::string(what) + " <value>\"", false;
        if (what == "answers") {
          if (t[1] == "all") mode = AnswerMode::All;
          else if (t[1] == "queries") mode = AnswerMode::Queries;
          else if (t[1] == "none") mode = AnswerMode::None;
          else return why = "answers: all, queries or none", false;
          return true;
        }
        std::vector<std::uint8_t> bytes;
        if (!HexBytes(t[1], bytes)) return why = std::string(what) + ": hexadecimal bytes", false;
        if (what == "config") {
          if (bytes.size() != configSize)
            return why = "config: " + std::to_string(configSize) + " hexadecimal bytes", false;
          config = std::move(bytes);
        } else if (what == "frame") {
          pieces.push_back(Framed(std::move(bytes)));
        } else if (what == "bytes") {
          pieces.push_back(std::move(bytes));
        } else {
          return why = "config, answers, frame or bytes", false;
        }
        return true;
      },
      error);
  if (!ok) return nullptr;
  auto source = std::make_unique<QmsFrameSource>(std::move(pieces));
  if (!config.empty()) source->responder_.SetConfig(config);
  source->responder_.SetMode(mode);
  return source;
}

void QmsFrameSource::HostWrote(std::span<const std::uint8_t> bytes) {
  for (const auto& answer : responder_.HostWrote(bytes)) answers_.insert(answers_.end(), answer.begin(), answer.end());
}

bool QmsFrameSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  std::size_t room = maxBytes;
  while (room > 0) {
    if (at_ == 0 && !answers_.empty()) {
      // Between two pieces: the answers go out first.
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece_), std::move(answers_));
      answers_.clear();
    }
    if (piece_ == pieces_.size()) break;
    const auto& piece = pieces_[piece_];
    const std::size_t n = std::min(room, piece.size() - at_);
    out.insert(out.end(), piece.begin() + static_cast<std::ptrdiff_t>(at_),
               piece.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    room -= n;
    if (at_ == piece.size()) {
      ++piece_;
      at_ = 0;
    }
  }
  return true;  // an idle recorder stays attached
}

}  // namespace vl::emu
