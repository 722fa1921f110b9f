#include "common/Password.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace vl {
namespace {

// Compares without an early exit, so the time taken tells nothing about where the texts
// differ; only the length shows.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool IsCryptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '/' || c == '$' || c == ',' || c == '=';
}

}  // namespace

bool IsPasswordHash(std::string_view stored) {
  if (stored.size() < 3 || stored[0] != '$') return false;
  std::size_t i = 1;
  while (i < stored.size() &&
         ((stored[i] >= 'a' && stored[i] <= 'z') || (stored[i] >= '0' && stored[i] <= '9')))
    ++i;
  if (i == 1 || i >= stored.size() || stored[i] != '$') return false;
  for (char c : stored)
    if (!IsCryptChar(c)) return false;
  return true;
}

std::optional<std::string> HashPassword(std::string_view clear) {
  if (clear.find('\0') != std::string_view::npos) return std::nullopt;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return std::nullopt;
  auto data = std::make_unique<crypt_data>();
  std::string phrase(clear);
  const char* hash = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  std::string result = hash && hash[0] == '$' ? std::string(hash) : std::string();
  explicit_bzero(data.get(), sizeof(crypt_data));
  explicit_bzero(phrase.data(), phrase.size());
  if (result.empty()) return std::nullopt;
  return result;
}

bool VerifyPassword(std::string_view stored, std::string_view given) {
  if (!IsPasswordHash(stored)) return SameBytes(stored, given);
  if (given.find('\0') != std::string_view::npos) return false;
  auto data = std::make_unique<crypt_data>();
  std::string phrase(given);
  std::string setting(stored);
  const char* hash = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  bool match = hash && hash[0] == '$' && SameBytes(hash, stored);
  explicit_bzero(data.get(), sizeof(crypt_data));
  explicit_bzero(phrase.data(), phrase.size());
  return match;
}

}  // namespace vl
