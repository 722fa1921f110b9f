#include "server/RecordVisibility.h"

namespace vl::server {

bool RecordVisibility::SeesSingle(std::string_view ext) const {
  return Unrestricted || Allowed.Contains(ext);
}

bool RecordVisibility::SeesJoined(std::string_view joinedExt) const {
  return Unrestricted || NumberList(joinedExt).Intersects(Allowed);
}

RecordVisibility VisibilityOf(const std::vector<UserData>& users, std::string_view loginName) {
  RecordVisibility v;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (users[i].UserName != loginName) continue;
    v.Allowed.Add(users[i].AllowedLines);
    v.Unrestricted = i == 0 || v.Allowed.Empty();
    return v;
  }
  return v;
}

VisibilitySnapshot::VisibilitySnapshot(const std::vector<UserData>& users) {
  for (const UserData& user : users)
    if (!byName_.contains(user.UserName)) byName_.emplace(user.UserName, VisibilityOf(users, user.UserName));
}

bool VisibilitySnapshot::SeesExtensions(std::string_view loginName, std::string_view extensions) const {
  auto it = byName_.find(std::string(loginName));
  if (it == byName_.end()) return false;
  return it->second.SeesJoined(extensions);
}

}  // namespace vl::server
