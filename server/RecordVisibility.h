// Which records a user may see: the administrator (first user) and users with an empty
// allowed-lines list see all; others only records that involve one of their listed
// extensions. The same rule guards the query, downloads, record edits and new-record pushes.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/NumberList.h"
#include "common/SettingsFile.h"

namespace vl::server {

struct RecordVisibility {
  bool Unrestricted = false;
  NumberList Allowed;  // the user's AllowedLines, expanded

  // A record stored as one row: its EXT text must equal a listed item as a whole.
  bool SeesSingle(std::string_view ext) const;
  // A call joined from several rows: some item of the joined extension list is listed.
  bool SeesJoined(std::string_view joinedExt) const;
};

// The rule for the user named loginName (exact comparison, first match). A name no user
// has sees nothing.
RecordVisibility VisibilityOf(const std::vector<UserData>& users, std::string_view loginName);

// Every user's rule at one moment, so a walk over the consoles never reads Users.
class VisibilitySnapshot {
 public:
  explicit VisibilitySnapshot(const std::vector<UserData>& users);
  // Whether the user named loginName may see a record of these extensions (a list text,
  // expanded); false for a name no user has.
  bool SeesExtensions(std::string_view loginName, std::string_view extensions) const;

 private:
  std::unordered_map<std::string, RecordVisibility> byName_;
};

}  // namespace vl::server
