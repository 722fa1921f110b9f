// The console's login request "a": the command field, then the user name and the password,
// 100 bytes each (CP1251, cut to the width, NUL after the text). The console writes it and
// VLHttp reads it, both through this codec.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/CommandField.h"
#include "common/ConsoleField.h"
#include "common/FormatResult.h"

namespace vl {

inline constexpr char kLoginCommand = 'a';
inline constexpr std::size_t kLoginNameWidth = 100;
inline constexpr std::size_t kLoginPasswordWidth = 100;
inline constexpr std::size_t kLoginFieldsSize = kLoginNameWidth + kLoginPasswordWidth;
// The whole request, command field included.
inline constexpr std::size_t kLoginRequestSize = kCommandFieldWidth + kLoginFieldsSize;

struct LoginCredentials {
  std::string name;      // CP1251
  std::string password;  // CP1251
  bool operator==(const LoginCredentials&) const = default;
};

// The whole request; a text longer than its field is cut.
std::string EncodeLoginRequest(const LoginCredentials& credentials);

// The 200 bytes after the command field, each field unpacked as every console field is.
FormatResult<LoginCredentials> DecodeLoginFields(std::string_view fields);

// Reads the 200 bytes after the command field; throws ConnectionError when the connection
// ends first.
LoginCredentials ReadLoginFields(FieldConnection& connection);

}  // namespace vl
