// The lines grid as data: one row per line of every device on the devices page, with
// which rows are online, busy and listened to, and the changes that pushes make to them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/ConsoleRequests.h"

namespace vl::console {

struct LineRow {
  std::string serial;
  std::string name;    // column 1
  std::string line;    // column 2: line number within its device, from "1"
  std::string number;  // column 3: number of the call in progress
  std::string direction;  // column 4: direction text and number
  std::uint64_t numberOrder = 0;  // push order of the last number or clear applied to 3 and 4
};

class LinesState {
 public:
  const std::vector<LineRow>& Rows() const { return rows_; }
  std::vector<LineRow>& Rows() { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  void Clear();

  // Appends a row and returns its index.
  int AddRow(std::string serial, std::string name, std::string line, bool online);
  // Rows for a device reported after the login: lines 1..count, unnamed.
  void AddDeviceRows(const std::string& serial, int count, bool online);
  bool HasDevice(std::string_view serial) const;

  bool IsOnline(int row) const { return online_.count(row) != 0; }
  bool IsBusy(int row) const { return busy_.count(row) != 0; }
  void SetBusy(int row, bool busy);
  // Marks every row of the device; true when any row changed.
  bool SetDeviceOnline(std::string_view serial, bool online);

  // The first row of the device whose column 2 and `line` read as the same integer; -1
  // when there is none, or when a text on the way is no integer.
  int FindRow(std::string_view serial, std::string_view line) const;

  // The pushes. Each returns whether the grid changed. `order` is the push's connection
  // order (PushHandler): a number or a clear older than the last one applied to that line
  // arrived late and is dropped; 0 applies unconditionally.
  bool MarkLineBusy(std::string_view serial, std::string_view line);
  bool MarkLineFree(std::string_view serial, std::string_view line, bool clearNumber,
                    std::uint64_t order = 0);
  bool ShowLineNumber(std::string_view serial, std::string_view line, std::string_view shown,
                      std::string_view directionText, std::uint64_t order = 0);
  // Call information of the telephony monitor: every busy row whose name matches gets the
  // number; false when none matched (the caller tries again later).
  bool ShowLineNumberRetry(std::string_view lineId, std::string_view shown,
                           std::string_view directionText);

  // DeviceNames / DeviceLineKinds: for each QB, QT and QC device whether its lines are
  // extensions. The one list: call information matches against it and the settings page
  // offers and changes it, so a removal or an added device shows in both.
  void SetDeviceKind(const std::string& serial, bool extensions);
  // A settings save: false when the device is no longer listed (nothing is added back).
  bool ChangeDeviceKind(std::string_view serial, bool extensions);
  std::optional<bool> DeviceKind(std::string_view serial) const;
  const std::vector<std::pair<std::string, bool>>& DeviceKinds() const { return kinds_; }

  int listenRow = -1;

  // Takes a device's rows out: the rows below move up, the online and busy rows below are
  // renumbered, the listened row follows its line (or is -1 when it was the device's), and the
  // device's kind goes. False when the device has no rows (nothing changes).
  struct Removal {
    int firstRow = -1, rows = 0;
    bool listenedLineRemoved = false;
  };
  Removal RemoveDevice(std::string_view serial);

  // The names of column 1 grouped for LineNamesRequest; nullopt when a non-empty name
  // (trimmed) appears twice.
  std::optional<LineNameGroups> LineNames() const;
  // Index of the first row whose name repeats an earlier row's, or -1.
  int FirstDuplicateName() const;

 private:
  std::vector<LineRow> rows_;
  std::set<int> online_;
  std::set<int> busy_;
  std::vector<std::pair<std::string, bool>> kinds_;
};

// Lines per device of a family (serial's 9th character): QT 4, QC 8, QB 30, QMS 40,
// Q7Y 1; 0 for anything else.
int LinesOfFamily(std::string_view serial);

}  // namespace vl::console
