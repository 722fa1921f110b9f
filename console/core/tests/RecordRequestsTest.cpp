#include "console/core/RecordRequests.h"

#include <gtest/gtest.h>

#include "console/core/RecordQuery.h"

namespace vl::console {
namespace {

std::string Field(const std::string& text, std::size_t width) {
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

RecordRow Sample() {
  RecordRow r;
  r.Line = "Офис";
  r.Date = "07.03.2024";
  r.Time = "09:05:01";
  r.Number = "5550001";
  r.CallerId = "5559999";
  return r;
}

const std::string kLineCp1251 = "\xCE\xF4\xE8\xF1";

TEST(RecordRequests, GetRecording) {
  EXPECT_EQ(BuildGetRecordingRequest(Sample()),
            Field("i", 2) + Field(kLineCp1251, 30) + Field("07.03.2024 09 05 01", 30) +
                Field("5550001", 50) + Field("5559999", 50));
}

TEST(RecordRequests, CommentKeepDelete) {
  EXPECT_EQ(BuildSetCommentRequest(Sample(), "перезвонить"),
            Field("m", 2) + Field(kLineCp1251, 30) + Field("07.03.2024", 30) +
                Field("09:05:01", 30) + Field("\xEF\xE5\xF0\xE5\xE7\xE2\xEE\xED\xE8\xF2\xFC", 100));
  EXPECT_EQ(BuildSetCommentRequest(Sample(), std::string(150, 'x')).size(), 2u + 90 + 100);
  EXPECT_EQ(BuildKeepRecordRequest(Sample(), true),
            Field("r", 2) + Field(kLineCp1251, 30) + Field("07.03.2024 09 05 01", 30) + "1");
  EXPECT_EQ(BuildKeepRecordRequest(Sample(), false).back(), '0');

  RecordRow second = Sample();
  second.Line = "B";
  RecordRow first = Sample();
  const RecordRow* keys[] = {&second, &first};
  std::string expected = Field("n", 2) + Field("2", 10) + Field("B", 30) +
                         Field("07.03.2024 09 05 01", 30) + Field("5550001", 50) +
                         Field("5559999", 50) + Field(kLineCp1251, 30) +
                         Field("07.03.2024 09 05 01", 30) + Field("5550001", 50) +
                         Field("5559999", 50);
  EXPECT_EQ(BuildDeleteRecordsRequest(keys), expected);
}

TEST(QueryRequest, Layout) {
  QueryForm form;
  form.FromDate = "01.03.2024";
  form.FromTime = "8:00:00";
  form.ToDate = "07.03.2024";
  form.ToTime = "18:30:00";
  form.UseLines = true;
  form.Lines = "  Офис; 2 ";
  form.Extensions = "101-105";
  std::string expected = Field("d", 2) + Field("01.03.2024", 30) + Field("08:00:00", 30) +
                         Field("07.03.2024", 30) + Field("18:30:00", 30) + "1" +
                         Field(kLineCp1251 + "; 2", 500) + "0" + Field("101-105", 500) + "0" +
                         Field("", 500);
  EXPECT_EQ(BuildQueryRecordsRequest(form), expected);

  form.UseFrom = form.UseTo = false;
  std::string open = BuildQueryRecordsRequest(form);
  EXPECT_EQ(open.substr(2, 120), Field("01.01.1899", 30) + Field("00:00:00", 30) +
                                      Field("01.01.2099", 30) + Field("23:59:59", 30));
}

TEST(QueryRequest, StoredQueryKeepsBoundsThatDoNotConvert) {
  QueryForm form;
  form.FromDate = "01.03.2024";
  form.FromTime = "08:00:00";
  form.ToDate = "07.03.2024";
  form.ToTime = "18:30:00";
  form.Lines = " 1 ";
  ActiveQuery q;
  q.Store(form);
  EXPECT_EQ(q.From, 20240301080000);
  EXPECT_EQ(q.To, 20240307183000);
  EXPECT_EQ(q.LinesText, " 1 ");
  form.FromDate = "garbage";
  form.ToDate = "08.03.2024";
  q.Store(form);
  EXPECT_EQ(q.From, 20240301080000);
  EXPECT_EQ(q.To, 20240308183000);
  EXPECT_EQ(ParseStartKey("20240307,090501"), 20240307090501);
  EXPECT_FALSE(ParseStartKey("2024030,7090501"));
}

}  // namespace
}  // namespace vl::console
