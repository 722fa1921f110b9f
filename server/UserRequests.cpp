#include "server/UserRequests.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "common/Password.h"
#include "common/platform/Cp1251.h"
#include "common/platform/Mutex.h"
#include "server/SaveUsersAndSettings.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

constexpr std::size_t kNameWidth = 100;
constexpr std::size_t kPasswordWidth = 100;
constexpr std::size_t kLinesWidth = 500;
constexpr std::size_t kDescriptionWidth = 100;

bool Right(FieldConnection& connection) { return ReadField(connection, 1) == "1"; }

// An empty password stays empty ("no password"); any other is stored only as a hash.
std::optional<std::string> StoredPassword(const std::string& clear) {
  if (clear.empty()) return std::string();
  return HashPassword(clear);
}

bool NameTaken(const std::vector<UserData>& users, const std::string& name, std::optional<std::size_t> except) {
  for (std::size_t i = 0; i < users.size(); ++i)
    if (users[i].UserName == name && i != except) return true;
  return false;
}

void Audit(const Request& request, const std::string& what) {
  Log("users", request.peerAddress + " (" + Cp1251ToUtf8(request.loginName) + "): " + what);
}

void ServeChangePassword(Request& request) {
  const std::string name = ReadField(request.connection, kNameWidth);
  const std::string clear = ReadField(request.connection, kPasswordWidth);
  std::optional<std::string> stored = StoredPassword(clear);
  if (!stored) {
    Audit(request, "password of " + Cp1251ToUtf8(name) + " not changed: cannot hash it");
    return;
  }
  MutexLock lock(request.form.SettingsLock);
  SetPasswordOfName(request.form.Settings.Users, name, *stored);
  SaveUsersAndSettings(request.form);
}

void ServeAddUser(Request& request) {
  UserData user;
  user.UserName = ReadField(request.connection, kNameWidth);
  const std::string clear = ReadField(request.connection, kPasswordWidth);
  user.Active = Right(request.connection);
  user.OnlineListening = Right(request.connection);
  user.ChangeSettings = Right(request.connection);
  user.DeleteRecords = Right(request.connection);
  user.AllowedLines = ReadField(request.connection, kLinesWidth);
  user.Description = ReadField(request.connection, kDescriptionWidth);
  std::optional<std::string> stored = StoredPassword(clear);
  if (!stored) {
    Audit(request, "user " + Cp1251ToUtf8(user.UserName) + " not added: cannot hash the password");
    return;
  }
  user.Password = std::move(*stored);
  const std::string name = user.UserName;
  MutexLock lock(request.form.SettingsLock);
  if (!AddUserChecked(request.form.Settings.Users, std::move(user))) {
    Audit(request, "user \"" + Cp1251ToUtf8(name) + "\" not added: the name is empty or taken");
    return;
  }
  SaveUsersAndSettings(request.form);
}

void ServeDeleteUser(Request& request) {
  const std::string name = ReadField(request.connection, kNameWidth);
  MutexLock lock(request.form.SettingsLock);
  auto& users = request.form.Settings.Users;
  if (FindFirstOfName(users, name) == std::size_t{0}) {
    Audit(request, "the administrator cannot be deleted");
    return;
  }
  DeleteFirstOfName(users, name);
  SaveUsersAndSettings(request.form);
}

// The rest of the edit is read with no lock held, so a console that stops sending holds up
// nobody; the user is looked up again afterwards.
void ServeEditUser(Request& request) {
  const std::string oldName = ReadField(request.connection, kNameWidth);
  bool known = false;
  {
    MutexLock lock(request.form.SettingsLock);
    known = FindFirstOfName(request.form.Settings.Users, oldName).has_value();
    if (!known) SaveUsersAndSettings(request.form);
  }
  if (!known) return;  // the rest of the fields is left unread
  UserEdit edit;
  edit.UserName = ReadField(request.connection, kNameWidth);
  edit.Active = Right(request.connection);
  edit.OnlineListening = Right(request.connection);
  edit.ChangeSettings = Right(request.connection);
  edit.DeleteRecords = Right(request.connection);
  edit.AllowedLines = ReadField(request.connection, kLinesWidth);
  edit.Description = ReadField(request.connection, kDescriptionWidth);

  MutexLock lock(request.form.SettingsLock);
  auto& users = request.form.Settings.Users;
  std::optional<std::size_t> index = FindFirstOfName(users, oldName);
  if (index && !EditUserChecked(users, *index, edit)) {
    Audit(request, "user \"" + Cp1251ToUtf8(oldName) + "\" not renamed to \"" + Cp1251ToUtf8(edit.UserName) +
                       "\": the name is empty or taken");
    return;
  }
  SaveUsersAndSettings(request.form);
}

}  // namespace

void SetPasswordOfName(std::vector<UserData>& users, const std::string& name, const std::string& stored) {
  for (UserData& u : users)
    if (u.UserName == name) u.Password = stored;
}

bool AddUserChecked(std::vector<UserData>& users, UserData user) {
  if (user.UserName.empty() || NameTaken(users, user.UserName, std::nullopt)) return false;
  users.push_back(std::move(user));
  return true;
}

std::optional<std::size_t> FindFirstOfName(const std::vector<UserData>& users, const std::string& name) {
  auto it = std::find_if(users.begin(), users.end(), [&](const UserData& u) { return u.UserName == name; });
  if (it == users.end()) return std::nullopt;
  return static_cast<std::size_t>(it - users.begin());
}

bool DeleteFirstOfName(std::vector<UserData>& users, const std::string& name) {
  std::optional<std::size_t> index = FindFirstOfName(users, name);
  if (!index || *index == 0) return false;
  users.erase(users.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

bool EditUserChecked(std::vector<UserData>& users, std::size_t index, const UserEdit& edit) {
  if (index >= users.size()) return false;
  if (edit.UserName.empty() || NameTaken(users, edit.UserName, index)) return false;
  UserData& u = users[index];
  u.UserName = edit.UserName;
  if (index != 0 || edit.Active) u.Active = edit.Active;  // the administrator is never locked out
  u.OnlineListening = edit.OnlineListening;
  u.ChangeSettings = edit.ChangeSettings;
  u.DeleteRecords = edit.DeleteRecords;
  u.AllowedLines = edit.AllowedLines;
  u.Description = edit.Description;
  return true;
}

void RegisterUserRequests(RequestTable& table) {
  constexpr std::size_t kRights = 4;  // one byte each
  constexpr std::size_t kUserTail = kRights + kLinesWidth + kDescriptionWidth;
  table.Register('e', AccessLevel::Administrator, ServeChangePassword, FixedSize(kNameWidth + kPasswordWidth));
  table.Register('f', AccessLevel::Administrator, ServeAddUser, FixedSize(kNameWidth + kPasswordWidth + kUserTail));
  table.Register('g', AccessLevel::Administrator, ServeDeleteUser, FixedSize(kNameWidth));
  table.Register('h', AccessLevel::Administrator, ServeEditUser, FixedSize(kNameWidth + kNameWidth + kUserTail));
}

}  // namespace vl::server
