// User management (e f g h), for the administrator's console only. Each request reads its
// fields, changes Users under SettingsLock and saves `data` at once; none answers.
//
// Login names are what a console's rights are looked up by, so a name stays unique: a user
// is not added, nor renamed, to an empty name or one another user bears. The first user is
// the administrator: it is never deleted and never made inactive, so the system always keeps
// someone who can manage it. Passwords are hashed before they are stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/SettingsFile.h"
#include "server/RequestDispatch.h"

namespace vl::server {

void RegisterUserRequests(RequestTable& table);  // e f g h

// The list edits, pure. Each returns false, leaving users as they were, when refused.

// Every user of that name takes the stored password.
void SetPasswordOfName(std::vector<UserData>& users, const std::string& name, const std::string& stored);
bool AddUserChecked(std::vector<UserData>& users, UserData user);
// Removes the first user of that name; false when there is none or it is the administrator.
bool DeleteFirstOfName(std::vector<UserData>& users, const std::string& name);

// What an edit changes of a user: everything but the password.
struct UserEdit {
  std::string UserName;
  bool Active = false;
  bool OnlineListening = false;
  bool ChangeSettings = false;
  bool DeleteRecords = false;
  std::string AllowedLines;
  std::string Description;
};
std::optional<std::size_t> FindFirstOfName(const std::vector<UserData>& users, const std::string& name);
// Edits users[index]; false when the new name is empty or borne by another user.
bool EditUserChecked(std::vector<UserData>& users, std::size_t index, const UserEdit& edit);

}  // namespace vl::server
