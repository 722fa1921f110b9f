#include "common/LoginRequest.h"

namespace vl {

std::string EncodeLoginRequest(const LoginCredentials& c) {
  return PackField(std::string(1, kLoginCommand), kCommandFieldWidth) + PackField(c.name, kLoginNameWidth) +
         PackField(c.password, kLoginPasswordWidth);
}

FormatResult<LoginCredentials> DecodeLoginFields(std::string_view fields) {
  if (fields.size() != kLoginFieldsSize)
    return FormatError{"login fields of " + std::to_string(fields.size()) + " bytes, not " +
                       std::to_string(kLoginFieldsSize)};
  return LoginCredentials{UnpackField(fields.substr(0, kLoginNameWidth)),
                          UnpackField(fields.substr(kLoginNameWidth, kLoginPasswordWidth))};
}

LoginCredentials ReadLoginFields(FieldConnection& connection) {
  std::string fields(kLoginFieldsSize, '\0');
  connection.ReadExact(fields.data(), fields.size());
  return *DecodeLoginFields(fields);
}

}  // namespace vl
