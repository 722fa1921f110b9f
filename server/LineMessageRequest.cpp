#include "server/LineMessageRequest.h"

#include <filesystem>
#include <string>

#include "common/ConsoleField.h"
#include "common/LineMessageFile.h"
#include "common/platform/ExchangeFile.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

constexpr std::size_t kSerialWidth = 30;
constexpr std::size_t kValueWidth = 2;
constexpr std::size_t kTextWidth = 500;
constexpr int kMessages = 8;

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
  table.Register('4', AccessLevel::ChangeSettings, ServeLineMessages);
}

}  // namespace vl::server
