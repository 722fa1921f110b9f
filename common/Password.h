// Passwords of the users-and-settings file. They are stored as crypt(3) yescrypt hashes;
// a stored value not in crypt form is the clear password of an older file, accepted by
// comparison until the next save hashes it. An empty password stays empty: there is
// nothing to hide, and it keeps meaning "no password".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// "$id$..." with a lower-case id and only characters of the crypt alphabet.
bool IsPasswordHash(std::string_view stored);

// A fresh yescrypt hash of clear, or nullopt when the system cannot make one (no random
// bytes, or a NUL inside clear).
std::optional<std::string> HashPassword(std::string_view clear);

// Whether given is the password that stored holds: by crypt(3) for a hash, by a
// constant-time comparison for an older clear value.
bool VerifyPassword(std::string_view stored, std::string_view given);

}  // namespace vl
