// The administrator's user commands: the bytes of the four user requests, and the
// console's copy of the user list with the checks made before a request goes out. The
// server refuses an empty or taken name and never deletes the first user; the console
// checks the same before it sends, so its list stays what the server holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/LoginReply.h"

namespace vl::console {

inline constexpr std::size_t kUserNameWidth = 100;
inline constexpr std::size_t kUserPasswordWidth = 100;
inline constexpr std::size_t kAllowedLinesWidth = 500;
inline constexpr std::size_t kUserDescriptionWidth = 100;

// A UTF-8 text as the server will read it from a field of width CP1251 bytes: cut to the
// field and trimmed at both ends.
std::string AsReceived(std::string_view utf8, std::size_t width);

// What the user dialog sends for one user; texts as the server will read them.
struct UserForm {
  std::string name;
  std::string password;  // adding only
  bool active = false;
  bool onlineListening = false;
  bool changeSettings = false;
  bool deleteRecords = false;
  std::string allowedLines;
  std::string description;
};

std::string AddUserRequest(const UserForm& user);                                 // "f"
std::string EditUserRequest(std::string_view oldName, const UserForm& user);      // "h"
std::string ChangePasswordRequest(std::string_view name, std::string_view password);  // "e"
std::string DeleteUserRequest(std::string_view name);                             // "g"

// One user as the console holds it. Only a password this console has seen is kept, and
// that only as a hash: the login's own and those set here.
struct ConsoleUser {
  UserForm form;  // form.password stays empty
  std::optional<std::string> passwordHash;
};

enum class NameCheck { Ok, Taken, Empty };
enum class PasswordCheck { Ok, WrongOld, Unconfirmed, NoUser };

class UserList {
 public:
  // The users of a login reply, in the server's order; the first is the administrator.
  void Reset(const std::vector<UserRecord>& users);
  // Keeps the hash of a password known to be the user's (the one typed at login).
  void RememberPassword(std::string_view name, std::string_view password);

  const std::vector<ConsoleUser>& Users() const { return users_; }
  std::size_t Size() const { return users_.size(); }

  // Whether name (as received) may be added (editing empty) or given to users_[*editing].
  NameCheck CheckName(const std::string& name, std::optional<std::size_t> editing) const;
  // Old, new and confirmation as typed, for the first user named name.
  PasswordCheck CheckPasswordChange(std::string_view name, std::string_view oldPassword,
                                    std::string_view newPassword, std::string_view confirmation) const;

  // The changes once their request is written.
  void Add(const UserForm& user);
  void Edit(std::size_t index, const UserForm& user);
  void SetPassword(std::string_view name, std::string_view password);
  // False for the administrator or a name not held.
  bool Remove(std::string_view name);

 private:
  std::vector<ConsoleUser> users_;
};


}  // namespace vl::console
