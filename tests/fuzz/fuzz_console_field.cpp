// Fields as a console sends them: any bytes of any width.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ConsoleField.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text = UnpackField(bytes);
  if (text.size() > bytes.size()) std::abort();
  if (!text.empty() && (static_cast<unsigned char>(text.front()) <= 32 ||
                        static_cast<unsigned char>(text.back()) <= 32 ||
                        text.find('\0') != std::string::npos))
    std::abort();
  // Unpacking is idempotent, and a field wide enough carries the text unchanged.
  if (UnpackField(PackField(text, text.size() + (size % 7))) != text) std::abort();
  std::string block = PackField(bytes, size / 2);
  if (block.size() != size / 2) std::abort();

  // A number reads back from its own decimal text, and came from sign and digits only.
  if (auto n = ParseFieldNumber(text)) {
    if (ParseFieldNumber(std::to_string(*n)) != n) std::abort();
    if (text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) != std::string::npos)
      std::abort();
  }
  return 0;
}
