#include "console/core/UserCommands.h"

#include <algorithm>

#include "common/ConsoleField.h"
#include "common/Password.h"
#include "console/core/ConsoleRequests.h"

namespace vl::console {
namespace {

std::string Command(const char* letter) { return WireField(letter, 2); }
std::string Flag(bool on) { return on ? "1" : "0"; }

std::string Rights(const UserForm& u) {
  return Flag(u.active) + Flag(u.onlineListening) + Flag(u.changeSettings) + Flag(u.deleteRecords);
}

std::string Tail(const UserForm& u) {
  return Rights(u) + WireField(u.allowedLines, kAllowedLinesWidth) + WireField(u.description, kUserDescriptionWidth);
}

std::optional<std::string> HashOf(std::string_view password) {
  return HashPassword(AsReceived(password, kUserPasswordWidth));
}

}  // namespace

std::string AsReceived(std::string_view utf8, std::size_t width) {
  return FromWire(UnpackField(WireField(utf8, width)));
}

std::string AddUserRequest(const UserForm& user) {
  return Command("f") + WireField(user.name, kUserNameWidth) + WireField(user.password, kUserPasswordWidth) +
         Tail(user);
}

std::string EditUserRequest(std::string_view oldName, const UserForm& user) {
  return Command("h") + WireField(oldName, kUserNameWidth) + WireField(user.name, kUserNameWidth) + Tail(user);
}

std::string ChangePasswordRequest(std::string_view name, std::string_view password) {
  return Command("e") + WireField(name, kUserNameWidth) + WireField(password, kUserPasswordWidth);
}

std::string DeleteUserRequest(std::string_view name) { return Command("g") + WireField(name, kUserNameWidth); }

void UserList::Reset(const std::vector<UserRecord>& users) {
  users_.clear();
  for (const UserRecord& r : users) {
    ConsoleUser u;
    u.form.name = r.name;
    u.form.active = r.active;
    u.form.onlineListening = r.onlineListening;
    u.form.changeSettings = r.changeSettings;
    u.form.deleteRecords = r.deleteRecords;
    u.form.allowedLines = r.allowedLines;
    u.form.description = r.description;
    users_.push_back(std::move(u));
  }
}

void UserList::RememberPassword(std::string_view name, std::string_view password) {
  for (ConsoleUser& u : users_)
    if (u.form.name == name) {
      u.passwordHash = HashOf(password);
      return;
    }
}

NameCheck UserList::CheckName(const std::string& name, std::optional<std::size_t> editing) const {
  for (std::size_t i = 0; i < users_.size(); ++i)
    if (users_[i].form.name == name && i != editing) return NameCheck::Taken;
  return name.empty() ? NameCheck::Empty : NameCheck::Ok;
}

PasswordCheck UserList::CheckPasswordChange(std::string_view name, std::string_view oldPassword,
                                            std::string_view newPassword, std::string_view confirmation) const {
  auto it = std::find_if(users_.begin(), users_.end(), [&](const ConsoleUser& u) { return u.form.name == name; });
  if (it == users_.end()) return PasswordCheck::NoUser;
  // A password never seen here cannot be tested; the administrator then sets a new one.
  if (it->passwordHash && !VerifyPassword(*it->passwordHash, AsReceived(oldPassword, kUserPasswordWidth)))
    return PasswordCheck::WrongOld;
  if (AsReceived(newPassword, kUserPasswordWidth) != AsReceived(confirmation, kUserPasswordWidth))
    return PasswordCheck::Unconfirmed;
  return PasswordCheck::Ok;
}

void UserList::Add(const UserForm& user) {
  ConsoleUser u;
  u.form = user;
  u.form.password.clear();
  u.passwordHash = HashOf(user.password);
  users_.push_back(std::move(u));
}

void UserList::Edit(std::size_t index, const UserForm& user) {
  if (index >= users_.size()) return;
  UserForm& f = users_[index].form;
  f.name = user.name;
  f.description = user.description;
  f.active = user.active;
  f.onlineListening = user.onlineListening;
  f.changeSettings = user.changeSettings;
  f.deleteRecords = user.deleteRecords;
  f.allowedLines = user.allowedLines;
}

void UserList::SetPassword(std::string_view name, std::string_view password) {
  std::optional<std::string> hash = HashOf(password);
  for (ConsoleUser& u : users_)
    if (u.form.name == name) u.passwordHash = hash;
}

bool UserList::Remove(std::string_view name) {
  auto it = std::find_if(users_.begin(), users_.end(), [&](const ConsoleUser& u) { return u.form.name == name; });
  if (it == users_.end() || it == users_.begin()) return false;
  users_.erase(it);
  return true;
}

}  // namespace vl::console
