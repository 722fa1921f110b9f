// Calls.dbf files as the call-accounting program leaves them, written by shapelib (a dBase
// writer of its own, which ends its files with 0x1A as dBase does).
#pragma once

#include <shapefil.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vl::test {

struct TariffRecord {
  std::string stamp, trunk, extension, number, mark, firstCode, secondCode, callerId;
};

// Calls.dbf with the call-accounting program's 150-byte records: the fields the import reads
// at their places, fillers between them.
class CallsDbf {
 public:
  explicit CallsDbf(std::filesystem::path path) : path_(std::move(path)) {
    DBFHandle h = DBFCreate(path_.c_str());
    for (auto [name, width] : kFields) DBFAddField(h, name, FTString, width, 0);
    DBFClose(h);
  }

  void Append(const TariffRecord& r, bool deleted = false) {
    DBFHandle h = DBFOpen(path_.c_str(), "r+b");
    ASSERT_NE(h, nullptr);
    const int i = DBFGetRecordCount(h);
    const std::string values[] = {r.stamp, r.trunk, "", r.extension, "", r.number, "", r.mark,
                                  "", r.firstCode, r.secondCode, "", r.callerId, ""};
    for (int f = 0; f < static_cast<int>(std::size(values)); ++f) DBFWriteStringAttribute(h, i, f, values[f].c_str());
    if (deleted) DBFMarkRecordDeleted(h, i, 1);
    DBFClose(h);
  }

  // What the program leaves while it writes a record: half of one behind the last, the end
  // byte gone, the count not yet raised.
  void AppendHalfRecord() {
    const auto size = std::filesystem::file_size(path_);
    std::filesystem::resize_file(path_, size - 1);  // the 0x1A
    std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(75, '7');
  }

 private:
  static constexpr std::pair<const char*, int> kFields[] = {
      {"STAMP", 8},  {"TRUNK", 6}, {"F1", 4},     {"EXT", 6},   {"F2", 6},     {"NUMBER", 35}, {"F3", 1},
      {"MARK", 1},   {"F4", 29},   {"CODE1", 5},  {"CODE2", 5}, {"F5", 25},    {"CALLERID", 16}, {"F6", 2}};
  std::filesystem::path path_;
};

}  // namespace vl::test
