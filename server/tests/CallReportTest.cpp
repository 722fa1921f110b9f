#include "server/CallReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/ConsoleField.h"
#include "server/tests/CallsFixture.h"

namespace vl::server {
namespace {

using test::Call;
using ::testing::ElementsAre;

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateCallsTable(dir.Path().string());
    db = OpenRecordsDb(dir.Path().string());
    ASSERT_TRUE(db);
    // Line K1: ext 101 two incoming of 1:30 and one outgoing of 2:00 on the 1st.
    Add(Call("K1", "20240301", "10:00:00", "101", 0, "00:01:30", "incoming", "777"));
    Add(Call("K1", "20240301", "11:00:00", "101", 0, "00:01:30", "incoming", "778"));
    Add(Call("K2", "20240301", "12:00:00", "101", 0, "00:02:00", "5551234"));
    // Ext 101,102 is a group of its own; a blank ext is in no group and no line.
    Add(Call("K1", "20240302", "09:00:00", "101,102", 0, "00:00:10", "5550000"));
    Add(Call("K3", "20240302", "09:30:00", " ", 0, "00:05:00", "incoming"));
    // Ext 200 on the last day of the range: 25 hours of incoming calls in all.
    for (const char* t : {"01:00:00", "02:00:00"})
      Add(Call("K2", "20240303", t, "200", 0, t[1] == '1' ? "23:59:59" : "01:00:01", "incoming"));
    Add(Call("K2", "20240304", "10:00:00", "300", 0, "00:01:00", "incoming"));
  }
  void Add(const CallRow& r) { test::InsertCall(db.get(), r); }
  // "key in inc-time out out-time all all-time" per row.
  std::vector<std::string> Run(const std::string& from, const std::string& to, ReportGrouping g) {
    auto rows = RunCallReport(db.get(), from, to, g);
    EXPECT_TRUE(rows);
    std::vector<std::string> out;
    std::string bytes = EncodeReport(*rows);
    EXPECT_EQ(UnpackField(bytes.substr(0, 10)), std::to_string(rows->size()));
    for (std::size_t r = 0; r < rows->size(); ++r) {
      std::string line;
      for (std::size_t f = 0; f < 7; ++f)
        line += (f ? " " : "") + UnpackField(bytes.substr(10 + (r * 7 + f) * kReportFieldWidth, kReportFieldWidth));
      out.push_back(line);
    }
    EXPECT_EQ(bytes.size(), 10 + rows->size() * 7 * kReportFieldWidth);
    return out;
  }
  vl::test::TempDir dir;
  RecordsDb db;
};

TEST_F(Report, PerExtensionCountsIncomingAndOthers) {
  EXPECT_THAT(Run("20240301", "20240303", ReportGrouping::Extension),
              ElementsAre("101 2 00:03:00 1 00:02:00 3 00:05:00", "101,102 0 00:00:00 1 00:00:10 1 00:00:10",
                          "200 2 25:00:00 0 00:00:00 2 25:00:00"));
}

TEST_F(Report, PerLineLeavesOutBlankExtensions) {
  EXPECT_THAT(Run("20240301", "20240303", ReportGrouping::Line),
              ElementsAre("K1 2 00:03:00 1 00:00:10 3 00:03:10", "K2 2 25:00:00 1 00:02:00 3 25:02:00"));
}

TEST_F(Report, DateBoundsAreInclusiveDays) {
  struct Case {
    const char* from;
    const char* to;
    std::size_t rows;
  } cases[] = {{"20240302", "20240302", 1}, {"20240303", "20240304", 2}, {"20240304", "20240301", 0},
               {"20240305", "20240331", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.from, c.to, ReportGrouping::Extension).size(), c.rows) << c.from << "-" << c.to;
}

TEST(ReportFields, DatesAndGrouping) {
  EXPECT_EQ(ReportDay("05.03.2024"), "20240305");
  EXPECT_FALSE(ReportDay("5.3.2024"));
  EXPECT_FALSE(ReportDay("05.03.20'4"));
  EXPECT_EQ(ReportGroupingOf("0"), ReportGrouping::Extension);
  EXPECT_EQ(ReportGroupingOf("1"), ReportGrouping::Line);
  EXPECT_EQ(ReportGroupingOf(""), ReportGrouping::Line);
}

}  // namespace
}  // namespace vl::server
