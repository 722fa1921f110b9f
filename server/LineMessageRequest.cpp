#include "server/LineMessageRequest.h"

#include <filesystem>
#include <string>

#include "common/ConsoleField.h"
#include "common/LineMessageFile.h"
#include "common/Names.h"
#include "common/platform/Cp1251.h"
#include "common/platform/ExchangeFile.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

constexpr std::size_t kSerialWidth = 30;
constexpr std::size_t kValueWidth = 2;
constexpr std::size_t kTextWidth = 500;
constexpr int kMessages = 8;

// A message the service may play into a line: an existing regular file inside the message
// folder, links resolved, named by its absolute path (CP1251 on the wire).
bool InMessageFolder(const std::filesystem::path& folder, const std::string& cp1251Path) {
  namespace fs = std::filesystem;
  const fs::path path(Cp1251ToUtf8(cp1251Path));
  if (!path.is_absolute()) return false;
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path file = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(file, ec)) return false;
  const fs::path inside = file.lexically_relative(base);
  return !inside.empty() && *inside.begin() != "..";
}

}  // namespace

void ServeLineMessages(Request& request) {
  const std::string serial = ReadField(request.connection, kSerialWidth);
  if (!LineMessageFileName(serial, "1")) {
    Log("messages", request.peerAddress + ": line messages for a malformed serial refused");
    return;
  }
  // Read and check all eight first: a request cut short or with a bad delay changes no file.
  LineMessage messages[kMessages];
  for (LineMessage& message : messages) {
    std::optional<std::int64_t> value = ParseFieldNumber(ReadField(request.connection, kValueWidth));
    if (!value) {
      Log("messages", request.peerAddress + ": line messages with a bad delay refused");
      return;
    }
    message.WavPath = ReadField(request.connection, kTextWidth);
    message.DelaySeconds = static_cast<std::uint8_t>(*value & 0xFF);
  }
  const std::filesystem::path folder =
      std::filesystem::path(request.form.ManagerFolder) / std::string(names::kLineMessageFolder);
  for (const LineMessage& message : messages) {
    if (!message.WavPath.empty() && !InMessageFolder(folder, message.WavPath)) {
      Log("messages", request.peerAddress + ": line messages refused: " + Cp1251ToUtf8(message.WavPath) +
                          " is no file of " + folder.string());
      return;
    }
  }
  for (int n = 1; n <= kMessages; ++n) {
    const LineMessage& message = messages[n - 1];
    const std::filesystem::path path =
        std::filesystem::path(request.form.ManagerFolder) / *LineMessageFileName(serial, std::to_string(n));
    if (message.WavPath.empty()) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      continue;
    }
    // The recording service reads the file whenever the line needs it: it appears whole.
    if (auto ec = WriteExchangeFile(path, *EncodeLineMessageFile(message)))
      Log("messages", path.filename().string() + ": cannot write: " + ec.message());
  }
}

void RegisterLineMessageRequest(RequestTable& table) {
  // Every device command of the console needs the right to change settings; so does this one.
  table.Register('4', AccessLevel::ChangeSettings, ServeLineMessages,
                 FixedSize(kSerialWidth + kMessages * (kValueWidth + kTextWidth)));
}

}  // namespace vl::server
