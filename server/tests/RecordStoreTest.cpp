#include "server/RecordStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "common/RecordInfoBlock.h"
#include "server/RecordKey.h"
#include "server/tests/CallsFixture.h"

namespace vl::server {
namespace {

using test::Call;
namespace fs = std::filesystem;

TEST(RecordKey, ExactDigitPlacesOnly) {
  FormatResult<RecordId> id = ParseRecordKey("Office 1", "14.03.2024 14 07 09");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->Date, "20240314");
  EXPECT_EQ(id->Time, "14:07:09");
  EXPECT_TRUE(ParseRecordKey("K1", "14.03.2024 14:07:09"));  // separators are not looked at
  struct Bad {
    const char* key;
    const char* why;
  };
  for (const Bad& bad : {Bad{"14.03.2024 14 07 0", "the second is not 2 digits"},
                         Bad{"../03.2024 14 07 09", "the day is not 2 digits"},
                         Bad{"14.03.2024 14 /7 09", "the minute is not 2 digits"},
                         Bad{"1x.03.2024 14 07 09", "the day is not 2 digits"},
                         Bad{"14.03.2024 24 07 09", "the hour 24 is out of range"},
                         Bad{"14.13.2024 14 07 09", "the month 13 is out of range"},
                         Bad{"14.03.20:4 14 07 09", "the year is not 4 digits"},
                         Bad{"", "the day is not 2 digits"}}) {
    FormatResult<RecordId> refused = ParseRecordKey("K1", bad.key);
    ASSERT_FALSE(refused) << bad.key;
    EXPECT_EQ(refused.error(), bad.why) << bad.key;
  }
  EXPECT_FALSE(ParseRecordKey("../../etc", "14.03.2024 14 07 09"));
  EXPECT_EQ(ParseRecordKey("a..b", "14.03.2024 14 07 09").error(), "the line name holds \"..\"");
  ASSERT_TRUE(ParseRecordDateAndTime("K1", "14.03.2024", "14:07:09"));
  EXPECT_EQ(ParseRecordDateAndTime("K1", "14.03.2024", "14:07").error(), "the second is not 2 digits");
}

TEST(RecordKey, StoredPathReplacesWhatVLManagerReplaces) {
  RecordId id{"Sales/2", "20240314", "14:07:09"};
  EXPECT_EQ(StoredRecordingPath("/store", id), "/store/VoiceData/20240314/Sales02140709.wav");
  id.LineName = "a\\b|c:d*e?f\"g<h>";
  EXPECT_EQ(StoredRecordingPath("/store/", id), "/store/VoiceData/20240314/a0b0c0d0e0f0g0h0140709.wav");
  id.LineName = "\xCB\xE8\xED\xE8\xFF";  // "Линия" in CP1251: the file name is UTF-8
  EXPECT_EQ(StoredRecordingPath("/s", id), "/s/VoiceData/20240314/\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F" "140709.wav");
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "VoiceData/20240314");
    fs::create_directories(dir.Path() / "outside");
  }
  std::string Write(const std::string& rel, const std::string& bytes) {
    std::string p = (dir.Path() / rel).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  vl::test::TempDir dir;
};

TEST_F(Store, InsideStoreOnlyForDayFolderFiles) {
  std::string root = dir.Path().string();
  EXPECT_TRUE(InsideStore(root, root + "/VoiceData/20240314/K1100000.wav"));
  EXPECT_FALSE(InsideStore(root, root + "/VoiceData/20240314/../../outside/x.wav"));
  EXPECT_FALSE(InsideStore(root, root + "/VoiceData/x.wav"));
  fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "VoiceData/20240315");
  EXPECT_FALSE(InsideStore(root, root + "/VoiceData/20240315/x.wav"));
}

TEST_F(Store, TailEditsKeepEverythingElse) {
  std::string audio(1000, 'a');
  std::string tail = MakeStoredTail(BuildRecordInfoBlock("5551234", "101,102", "777"));
  std::string path = Write("VoiceData/20240314/K1100000.wav", audio + tail);

  ASSERT_TRUE(WriteTailComment(path, std::string(30, 'c')));
  std::string after = Read(path);
  ASSERT_EQ(after.size(), audio.size() + 200);
  EXPECT_EQ(after.substr(0, 1000), audio);
  FormatResult<RecordInfo> info = ParseRecordTail(after.substr(1000));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->Comment, std::string(28, 'c'));
  EXPECT_EQ(info->Number, "5551234");
  EXPECT_EQ(info->Extensions, "101,102");
  EXPECT_EQ(info->CallerId, "777");

  ASSERT_TRUE(WriteTailComment(path, "ok"));
  EXPECT_EQ(ParseRecordTail(Read(path).substr(1000))->Comment, "ok");

  ASSERT_TRUE(WriteKeepMark(path, kKeepMarkKept));
  EXPECT_EQ(Read(path)[1000], 'N');
  ASSERT_TRUE(WriteKeepMark(path, kKeepMarkFree));
  EXPECT_EQ(Read(path)[1000], 'I');

  std::string shortFile = Write("VoiceData/20240314/K2100000.wav", std::string(150, 'x'));
  EXPECT_FALSE(WriteTailComment(shortFile, "x"));
  EXPECT_FALSE(WriteKeepMark(shortFile, 'N'));
  EXPECT_EQ(Read(shortFile), std::string(150, 'x'));
}

TEST_F(Store, AFileBeingSentIsNeitherEditedNorDeleted) {
  std::string path = Write("VoiceData/20240314/K1100000.wav", std::string(500, 'a'));
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // as a download holds it
  EXPECT_FALSE(WriteKeepMark(path, 'N'));
  DeleteStoredFile(path);
  EXPECT_TRUE(fs::exists(path));
  std::string sent;
  EXPECT_TRUE(SendStoredFile(path, [&](std::string_view b) { sent += b; return true; }));  // shared
  EXPECT_EQ(sent, std::string(500, 'a'));
  ::close(fd);
  DeleteStoredFile(path);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Store, VisibilityOfARecordFollowsItsRowsElseItsTail) {
  test::CreateCallsTable(dir.Path().string());
  RecordsDb db = OpenRecordsDb(dir.Path().string());
  test::InsertCall(db.get(), Call("K1", "20240314", "10:00:00", "101"));
  test::InsertCall(db.get(), Call("K1", "20240314", "10:01:00", "102", 2));
  test::InsertCall(db.get(), Call("K1", "20240314", "10:02:00", "103", 0));
  test::InsertCall(db.get(), Call("K1", "20240314", "10:03:00", "104", 2));
  test::InsertCall(db.get(), Call("K2", "20240314", "11:00:00", "101,105", 1));

  auto ext = ExtensionsFromRows(db.get(), RecordId{"K1", "20240314", "10:00:00"});
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->Ext, "101,102");
  EXPECT_TRUE(ext->Joined);

  std::vector<UserData> users(2);
  users[0].UserName = "admin";
  users[1].UserName = "op";
  users[1].AllowedLines = "102;105";
  RecordVisibility op = VisibilityOf(users, "op");
  std::string none = (dir.Path() / "missing.wav").string();
  EXPECT_TRUE(MayTouchRecord(op, db.get(), RecordId{"K1", "20240314", "10:00:00"}, none));
  EXPECT_FALSE(MayTouchRecord(op, db.get(), RecordId{"K1", "20240314", "10:02:00"}, none));
  EXPECT_FALSE(MayTouchRecord(op, db.get(), RecordId{"K2", "20240314", "11:00:00"}, none));  // whole text
  EXPECT_TRUE(MayTouchRecord(VisibilityOf(users, "admin"), db.get(), RecordId{"K2", "20240314", "11:00:00"}, none));

  // No row: the tail's extensions decide.
  std::string withTail = Write("VoiceData/20240314/K9120000.wav",
                               std::string(100, 'a') + MakeStoredTail(BuildRecordInfoBlock("1", "105", "")));
  EXPECT_TRUE(MayTouchRecord(op, db.get(), RecordId{"K9", "20240314", "12:00:00"}, withTail));
  EXPECT_TRUE(MayTouchRecord(op, nullptr, RecordId{"K9", "20240314", "12:00:00"}, withTail));
  EXPECT_FALSE(MayTouchRecord(op, nullptr, RecordId{"K9", "20240314", "12:00:00"}, none));
}

TEST_F(Store, RowEdits) {
  test::CreateCallsTable(dir.Path().string());
  RecordsDb db = OpenRecordsDb(dir.Path().string());
  test::InsertCall(db.get(), Call("K1", "20240314", "10:00:00", "101"));
  test::InsertCall(db.get(), Call("K1", "20240314", "10:00:01", "101"));
  RecordId id{"K1", "20240314", "10:00:00"};
  ASSERT_TRUE(UpdateRowComment(db.get(), id, "hello"));
  ASSERT_TRUE(UpdateRowKeep(db.get(), id, 1));
  EXPECT_EQ(test::RowValue(db.get(), "COMMENT", "K1", "20240314", "10:00:00"), "hello");
  EXPECT_EQ(test::RowValue(db.get(), "NOTAUTODEL", "K1", "20240314", "10:00:00"), "1");
  EXPECT_EQ(test::RowValue(db.get(), "NOTAUTODEL", "K1", "20240314", "10:00:01"), "0");
  ASSERT_TRUE(DeleteRows(db.get(), id));
  EXPECT_EQ(test::RowValue(db.get(), "EXT", "K1", "20240314", "10:00:00"), "<none>");
  EXPECT_EQ(test::RowValue(db.get(), "EXT", "K1", "20240314", "10:00:01"), "101");
}

}  // namespace
}  // namespace vl::server
