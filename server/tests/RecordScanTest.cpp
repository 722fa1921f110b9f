#include "server/RecordScan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/ConsoleField.h"
#include "common/ByteCoding.h"
#include "common/RecordInfoBlock.h"
#include "common/WavHeader.h"
#include "tests/support/TempDir.h"

namespace vl::server {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A stored recording as VLManager leaves it: 44-byte header, audio, 200-byte tail.
std::string Stored(std::string tail, std::size_t audio = 8000, std::uint32_t rate = 8000) {
  auto header = BuildPcmHeader(static_cast<std::uint32_t>(audio));
  std::string out(header.begin(), header.end());
  out.replace(28, 4, std::string{char(rate & 0xFF), char(rate >> 8 & 0xFF), char(rate >> 16 & 0xFF), char(rate >> 24)});
  return out + std::string(audio, '\x80') + tail;
}

std::string Tail(std::string number, std::string ext, std::string callerId, char keep = 'I', char code = 0,
                 std::string comment = "") {
  std::string tail = MakeStoredTail(BuildRecordInfoBlock(number, ext, callerId));
  tail = SetTailComment(tail, comment);
  tail[0] = keep;
  tail[39] = code;
  return tail;
}

std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The oldest tail: number 28, extensions 28, caller id 28, comment 100.
std::string TailV1(std::string number, std::string ext, std::string callerId, std::string comment) {
  return "INUM" + Pad(number, 28) + "IEXT" + Pad(ext, 28) + "ICID" + Pad(callerId, 28) + "ICMT" + Pad(comment, 100);
}

// A recording whose own header carried the call texts (no "fmt " at offset 12).
std::string OldHeader(std::string comment, std::int32_t direction, std::string number, std::string ext,
                      std::uint32_t rate, bool texts = true, std::size_t audio = 16000) {
  std::string h("RIFF\0\0\0\0WAVELIST", 16);
  h.resize(52, '\0');
  if (!texts) {
    PutLe32(h, rate);
    return h + std::string(audio, 'a');
  }
  h[36] = 'I';
  auto counted = [&](const std::string& t) {
    PutLe32(h, static_cast<std::uint32_t>(t.size()));
    h += t;
  };
  counted(comment);
  h += std::string(8, '\0');
  PutLe32(h, static_cast<std::uint32_t>(direction));
  h += std::string(4, '\0');
  counted(number);
  h += std::string(4, '\0');
  counted(ext);
  h += std::string(24, '\0');
  PutLe32(h, rate);
  return h + std::string(audio, 'a');
}

std::optional<StoredCall> Parse(const std::string& file) {
  std::string_view bytes(file);
  return ParseStoredCall(bytes.substr(0, std::min(bytes.size(), kScanHeadSize)),
                         bytes.size() >= 200 ? bytes.substr(bytes.size() - 200) : std::string_view(), bytes.size());
}

TEST(StoredCallParse, LayoutsKeepMarkAndDamagedFiles) {
  auto current = Parse(Stored(Tail("5551234", "101,102", "777", 'N', 0, "note")));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->Number, "5551234");
  EXPECT_EQ(current->Extensions, "101,102");
  EXPECT_EQ(current->CallerId, "777");
  EXPECT_EQ(current->Comment, "note");
  EXPECT_TRUE(current->Kept);
  EXPECT_FALSE(Parse(Stored(Tail("1", "2", "3", 'I')))->Kept);
  EXPECT_EQ(Parse(Stored(Tail("1", "2", "3", 'I', -3)))->CodeByte, -3);

  auto v1 = Parse(Stored(TailV1("123", "201", "456", std::string(99, 'c') + "Z")));
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->Extensions, "201");
  EXPECT_EQ(v1->Comment, std::string(99, 'c') + "Z");
  EXPECT_EQ(v1->CodeByte, 0);

  auto old = Parse(OldHeader("old note", 2, "5550000", "104", 16000));
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->OldHeader);
  EXPECT_EQ(old->Number, "5550000");
  EXPECT_EQ(old->CallerId, "");
  EXPECT_EQ(old->Extensions, "104");
  EXPECT_EQ(old->Comment, "old note");
  EXPECT_EQ(old->BytesPerSecond, 16000u);
  EXPECT_EQ(Parse(OldHeader("", 1, "5550000", "", 8000))->CallerId, "5550000");
  EXPECT_EQ(Parse(OldHeader("", 0, "", "", 12000, false))->BytesPerSecond, 12000u);

  std::string noTag = Tail("1", "2", "3");
  noTag[2] = 'X';
  const std::string full = Stored(Tail("1", "2", "3"));
  const std::string damaged[] = {
      Stored(noTag),                                              // no "NUM" in the tail
      full.substr(0, 243),                                        // shorter than header and tail
      full.substr(0, 12),                                         // not even a header
      std::string(300, 'x'),                                      // not a WAV file at all
      "RIFX" + full.substr(4),                                    // nor this one
      OldHeader(std::string(101, 'c'), 2, "1", "2", 8000),        // comment count past its width
      OldHeader("", 2, "1", std::string(29, '1'), 8000),          // extension count past its width
      OldHeader("note", 2, "5550000", "104", 8000).substr(0, 90), // texts cut off by the file's end
  };
  for (std::size_t i = 0; i < std::size(damaged); ++i) EXPECT_FALSE(Parse(damaged[i])) << i;
}

TEST(StoredCallParse, LengthFromSizeAndRate) {
  EXPECT_EQ(StoredLength(8044, 8000), "00:00:01");
  EXPECT_EQ(StoredLength(8044, 0), "00:00:08");  // no rate: 1000 bytes a second
  EXPECT_EQ(StoredLength(20, 8000), "00:00:00");
  EXPECT_EQ(StoredLength(44 + 8000ull * 3725, 8000), "01:02:05");
}

TEST(StoredCallFilter, NumbersExtensionsCodeByteAndVisibility) {
  RecordVisibility all{true, {}};
  RecordVisibility only101{false, NumberList("101")};
  auto filters = [](const char* ext, const char* numbers) {
    QueryFilters f;
    f.UseExtensions = ext != nullptr;
    f.Extensions.Add(ext ? ext : "");
    f.UseNumbers = numbers != nullptr;
    f.Numbers.Add(numbers ? numbers : "");
    return f;
  };
  StoredCall listCall{"5551234", "101,102", "777", "", false, 0, false, 8000};
  StoredCall code1 = listCall;
  code1.CodeByte = 1;
  StoredCall code3 = listCall;
  code3.CodeByte = 3;
  StoredCall negative = listCall;
  negative.CodeByte = -1;
  StoredCall noExt{"", "", "  777 ", "", false, 0, false, 8000};
  StoredCall old{"", "104", "", "", false, 0, true, 8000};
  StoredCall oldBare{"", "", "", "", false, 0, true, 8000};
  struct Case {
    const char* what;
    const StoredCall& call;
    QueryFilters filters;
    const RecordVisibility& visibility;
    bool passes;
  } cases[] = {
      {"list, no filter", listCall, filters(nullptr, nullptr), all, true},
      {"list, filter 102", listCall, filters("102", nullptr), all, true},
      {"code 1 tests 101 only", code1, filters("102", nullptr), all, false},
      {"code 1 tests 101", code1, filters("101", nullptr), all, true},
      {"code past the list", code3, filters(nullptr, nullptr), all, false},
      {"negative code", negative, filters(nullptr, nullptr), all, false},
      {"restricted sees its extension", listCall, filters(nullptr, nullptr), only101, true},
      {"restricted, filter 102, allowed 101", listCall, filters("102", nullptr), only101, true},
      {"restricted, no extension", noExt, filters(nullptr, nullptr), only101, false},
      {"unrestricted, no extension", noExt, filters(nullptr, nullptr), all, true},
      {"no extension, filter on", noExt, filters("101", nullptr), all, false},
      {"number by caller id, trimmed", noExt, filters(nullptr, "777"), all, true},
      {"number by number", listCall, filters(nullptr, "100;5551234"), all, true},
      {"number not listed", listCall, filters(nullptr, "5551235"), all, false},
      {"number filter, empty list", listCall, filters(nullptr, ""), all, false},
      {"old header whole text", old, filters("100-105", nullptr), all, true},
      {"old header restricted", old, filters(nullptr, nullptr), only101, false},
      {"old header without texts", oldBare, filters(nullptr, nullptr), all, true},
      {"old header without texts, restricted", oldBare, filters(nullptr, nullptr), only101, false},
      {"old header without texts, number filter", oldBare, filters(nullptr, "1"), all, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredCallPasses(c.call, c.filters, c.visibility), c.passes) << c.what;
}

class Collect : public FieldConnection {
 public:
  void ReadExact(char*, std::size_t) override { throw ConnectionError("none"); }
  void WriteAll(const char* b, std::size_t n) override {
    if (fail) throw ConnectionError("gone");
    bytes.append(b, n);
  }
  std::string bytes;
  bool fail = false;
};

// The markers and counts of a file-scan stream, e.g. "yes10 yes3 no".
std::string Shape(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  const std::size_t row = EncodeScanRow(ScanRow{}).size();
  while (at + 10 <= bytes.size()) {
    std::string marker = UnpackField(bytes.substr(at, 10));
    at += 10;
    if (marker != "yes") return out + marker;
    std::string count = UnpackField(bytes.substr(at, 10));
    at += 10 + std::stoul(count) * row;
    out += "yes" + count + " ";
  }
  return out + "<cut>";
}

TEST(ScanStream, BatchesOfTenThenRestThenNo) {
  for (auto [rows, shape] : {std::pair{23, "yes10 yes10 yes3 no"}, {20, "yes10 yes10 no"}, {0, "no"}}) {
    Collect c;
    ScanBatches batches(c);
    for (int i = 0; i < rows; ++i) {
      EXPECT_TRUE(batches.Add(ScanRow{}));
      if (i == 9) {
        EXPECT_EQ(Shape(c.bytes), "yes10 <cut>");
      }
    }
    EXPECT_TRUE(batches.Finish());
    EXPECT_EQ(Shape(c.bytes), shape) << rows;
  }
  Collect gone;
  gone.fail = true;
  ScanBatches batches(gone);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(batches.Add(ScanRow{}));
  EXPECT_FALSE(batches.Add(ScanRow{}));
  EXPECT_FALSE(batches.Finish());
}

TEST(ScanStream, RowFieldsInOrderAndWidth) {
  ScanRow r{"15.03.2024 10:15:30", "K1", "00:00:01", "555", "101,102", "777", "note", true, -2};
  std::string bytes = EncodeScanRow(r);
  ASSERT_EQ(bytes.size(), 30u + 30 + 10 + 35 + 100 + 30 + 100 + 1 + 2);
  EXPECT_EQ(UnpackField(bytes.substr(0, 30)), "15.03.2024 10:15:30");
  EXPECT_EQ(UnpackField(bytes.substr(60, 10)), "00:00:01");
  EXPECT_EQ(UnpackField(bytes.substr(335, 1)), "1");
  EXPECT_EQ(UnpackField(bytes.substr(336, 2)), "-2");
}

class StoreScan : public ::testing::Test {
 protected:
  void Put(const std::string& day, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir / "VoiceData" / day);
    std::ofstream(dir / "VoiceData" / day / name, std::ios::binary) << bytes;
  }
  // "start|line|ext" of each row, in the order the scan gives them.
  std::vector<std::string> Scan(std::string dateFrom, std::string timeFrom, std::string dateTo, std::string timeTo,
                                QueryFilters filters = {}, RecordVisibility visibility = {true, {}}) {
    QueryRecordsFields f{dateFrom, timeFrom, dateTo, timeTo, "0", "", "0", "", "0", ""};
    std::optional<QueryPeriod> period = FormQueryPeriod(f);
    EXPECT_TRUE(period);
    std::vector<std::string> out;
    ScanStoredRecordings(dir.Path().string(), *period, filters, visibility, nullptr, [&](const ScanRow& r) {
      out.push_back(r.StartTime + "|" + r.LineName + "|" + r.Extensions);
      return true;
    });
    return out;
  }
  test::TempDir dir;
};

TEST_F(StoreScan, PeriodAcrossMidnightNewestFirstSkippingWhatIsNoRecording) {
  const std::string rec = Stored(Tail("5551234", "101", "777"));
  Put("20240301", "K1215959.wav", rec);
  Put("20240301", "K1220000.wav", rec);
  Put("20240301", "K2230000.wav", rec);
  Put("20240301", "desktop.ini", "x");                         // not a recording: passed over
  Put("20240301", ".K1 - 2.wav.part", rec);                    // the intake's file in progress
  Put("20240301", "K3231500.wav", rec.substr(0, 150));         // damaged: shorter than its tail
  Put("20240302", "K1060000.wav", rec);
  Put("20240302", "K1060001.wav", rec);
  Put("20240303", "K1010000.wav", rec);
  Put("2024030x", "K1230000.wav", rec);                        // a day folder with no date name
  fs::create_directories(dir / "VoiceData/20240301/K9230000.wav");  // a folder by a file's name
  // A FIFO by a recording's name: opening it must not wait for a writer that never comes.
  ASSERT_EQ(mkfifo((dir / "VoiceData/20240301/K8230000.wav").c_str(), 0600), 0);
  EXPECT_THAT(Scan("01.03.2024", "22:00:00", "02.03.2024", "06:00:00"),
              ElementsAre("02.03.2024 06:00:00|K1|101", "01.03.2024 23:00:00|K2|101",
                          "01.03.2024 22:00:00|K1|101"));
  EXPECT_TRUE(Scan("04.03.2024", "00:00:00", "05.03.2024", "23:59:59").empty());
  fs::remove_all(dir / "VoiceData");
  EXPECT_TRUE(Scan("01.03.2024", "00:00:00", "05.03.2024", "23:59:59").empty());
}

TEST_F(StoreScan, StoreLockIsFreeWhileRowsGoToTheConsole) {
  for (const char* name : {"K1100000.wav", "K1110000.wav"}) Put("20240315", name, Stored(Tail("1", "101", "2")));
  Put("20240316", "K1100000.wav", Stored(Tail("1", "101", "2")));
  test::TempDir locks;
  NamedMutex store("mutexconv", locks.Path());
  QueryRecordsFields f{"15.03.2024", "00:00:00", "16.03.2024", "23:59:59", "0", "", "0", "", "0", ""};
  int rows = 0;
  ScanStoredRecordings(dir.Path().string(), *FormQueryPeriod(f), {}, {true, {}}, &store, [&](const ScanRow&) {
    // What VLManager does meanwhile: it gets the lock at once.
    NamedMutex manager("mutexconv", locks.Path());
    NamedMutexGuard guard(manager, std::chrono::milliseconds(0));
    EXPECT_TRUE(guard.OwnsLock());
    return ++rows < 2;  // the console is gone after two rows: the walk ends
  });
  EXPECT_EQ(rows, 2);
}

TEST_F(StoreScan, LineNameFilterAndRowTexts) {
  // File names are UTF-8; rows carry CP1251 like every console text.
  Put("20240315", "\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F" "101530.wav", Stored(Tail("1", "101", "2", 'N', 0, "c"), 16000));
  Put("20240315", "K1101531.wav", Stored(Tail("1", "101", "2")));
  QueryFilters lines;
  lines.UseLines = true;
  lines.Lines.Add("\xCB\xE8\xED\xE8\xFF");
  std::vector<ScanRow> rows;
  QueryRecordsFields f{"15.03.2024", "00:00:00", "15.03.2024", "23:59:59", "1", "", "0", "", "0", ""};
  ScanStoredRecordings(dir.Path().string(), *FormQueryPeriod(f), lines, {true, {}}, nullptr, [&](const ScanRow& r) {
    rows.push_back(r);
    return true;
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].StartTime, "15.03.2024 10:15:30");
  EXPECT_EQ(rows[0].LineName, "\xCB\xE8\xED\xE8\xFF");
  EXPECT_EQ(rows[0].Length, "00:00:02");
  EXPECT_EQ(rows[0].Comment, "c");
  EXPECT_TRUE(rows[0].Kept);
}

}  // namespace
}  // namespace vl::server
