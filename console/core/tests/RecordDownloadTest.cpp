#include "console/core/RecordDownload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/ByteCoding.h"
#include "common/WavHeader.h"
#include "common/platform/Registry.h"
#include "tests/support/TempDir.h"

namespace vl::console {
namespace {

namespace fs = std::filesystem;

std::string U32(std::uint32_t v) {
  std::string out;
  PutLe32(out, v);
  return out;
}

// A stored recording: the recorder's PCM header, audio and the 200-byte call tail.
std::string Stored(std::uint32_t audio = 800) {
  auto header = BuildPcmHeader(audio);
  std::string s(header.begin(), header.end());
  s += std::string(audio, '\x80');
  s += "I" + std::string(199, ' ');
  return s;
}

std::string Fmt16() {
  return std::string("fmt ") + U32(16) + std::string("\x01\x00\x01\x00", 4) + U32(8000) +
         U32(8000) + std::string("\x01\x00\x08\x00", 4);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RecordingCheck Check(const std::string& bytes) {
  return CheckRecording(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(RecordingCheck, Replies) {
  std::string good = Stored();
  std::string list = "RIFF" + U32(4 + 8 + 3 + 1 + 24 + 8 + 2) + "WAVE" + "LIST" + U32(3) +
                     "abc" + '\0' + Fmt16() + "data" + U32(2) + "xx";
  struct Case {
    const char* name;
    std::string bytes;
    RecordingCheck expected;
  } cases[] = {
      {"stored recording with tail", good, RecordingCheck::Ok},
      {"odd chunk padded before fmt", list, RecordingCheck::Ok},
      {"empty reply", "", RecordingCheck::Empty},
      {"text reply", "Not found\r\n", RecordingCheck::NotWave},
      {"RIFF of another kind", "RIFF" + U32(4) + "AVI " + Fmt16(), RecordingCheck::NotWave},
      {"data before fmt", "RIFF" + U32(100) + "WAVE" + "data" + U32(0) + Fmt16(),
       RecordingCheck::NotWave},
      {"fmt too short", "RIFF" + U32(100) + "WAVE" + "fmt " + U32(8) + std::string(8, '\1') +
                            "data" + U32(0),
       RecordingCheck::NotWave},
      {"no channels", "RIFF" + U32(100) + "WAVE" + "fmt " + U32(16) + std::string(16, '\0') +
                          "data" + U32(0),
       RecordingCheck::NotWave},
      {"data cut off", good.substr(0, 500), RecordingCheck::Truncated},
      {"header cut off", good.substr(0, 30), RecordingCheck::Truncated},
      {"no data chunk", "RIFF" + U32(28) + "WAVE" + Fmt16(), RecordingCheck::Truncated},
      {"chunk size past the end", "RIFF" + U32(100) + "WAVE" + "junk" + U32(0xFFFFFFFF) + "x",
       RecordingCheck::Truncated},
      {"data size past the end", "RIFF" + U32(100) + "WAVE" + Fmt16() + "data" + U32(0xFFFFFFF0),
       RecordingCheck::Truncated},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.bytes), c.expected) << c.name;
}

TEST(RecordingFileWriter, ReplacesTargetOnlyWithACompleteRecording) {
  test::TempDir dir;
  fs::path target = dir.Path() / "call.wav";
  std::ofstream(target) << "the operator's old file";

  for (const std::string& reply : {std::string(), std::string("<html>"), Stored().substr(0, 300)}) {
    RecordingFileWriter writer(target);
    ASSERT_TRUE(writer.IsOpen());
    writer.Append(reply);
    EXPECT_NE(writer.Commit(), RecordingCheck::Ok);
    EXPECT_EQ(ReadAll(target), "the operator's old file");
    EXPECT_EQ(dir.Names().size(), 1u) << "temporary file left behind";
  }
  {
    RecordingFileWriter dropped(target);
    dropped.Append(Stored());
  }
  EXPECT_EQ(ReadAll(target), "the operator's old file");
  EXPECT_EQ(dir.Names().size(), 1u);

  std::string good = Stored(70000);  // larger than the kept head
  RecordingFileWriter writer(target);
  for (std::size_t at = 0; at < good.size(); at += 4096) writer.Append(good.substr(at, 4096));
  EXPECT_EQ(writer.Commit(), RecordingCheck::Ok);
  EXPECT_EQ(ReadAll(target), good);
  EXPECT_EQ(dir.Names().size(), 1u);

  RecordingFileWriter nowhere(dir.Path() / "missing" / "x.wav");
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_EQ(nowhere.Commit(), RecordingCheck::WriteFailed);
}

TEST(SavePaths, OneRecord) {
  EXPECT_EQ(SaveAsPath("/home/op/call"), fs::path("/home/op/call.wav"));
  EXPECT_EQ(SaveAsPath("/home/op/call.wav"), fs::path("/home/op/call.wav"));
  EXPECT_EQ(SaveAsPath("/home/op/call.mp3"), fs::path("/home/op/call.mp3.wav"));
  EXPECT_EQ(SaveAsPath("/home/op/call.WAV"), fs::path("/home/op/call.WAV.wav"));
  EXPECT_FALSE(SaveAsPath("   "));
}

TEST(SavePaths, CleanedNamesFromTheServer) {
  EXPECT_EQ(CleanFileNamePart("Trunk 1"), "Trunk 1");
  EXPECT_EQ(CleanFileNamePart("../../etc/x"), "____etc_x");
  EXPECT_EQ(CleanFileNamePart(".."), "_");
  EXPECT_EQ(CleanFileNamePart("a...b"), "a_.b");
  EXPECT_EQ(CleanFileNamePart("a....b"), "a__b");
  EXPECT_EQ(CleanFileNamePart(".hidden"), "_hidden");
  EXPECT_EQ(CleanFileNamePart("a\\b\tc"), "a_b_c");
  EXPECT_EQ(CleanFileNamePart("Офис"), "Офис");
}

TEST(SavePaths, SeveralRecordsIntoDayFolders) {
  test::TempDir dir;
  auto row = [](std::string line, std::string date, std::string time) {
    RecordRow r;
    r.Line = std::move(line);
    r.Date = std::move(date);
    r.Time = std::move(time);
    return r;
  };
  RecordRow a = row("Trunk", "31.12.2009", "23:59:58"), b = row("Trunk", "02.01.2010", "08:00:00"),
            c = row("Trunk", "31.12.2009", "23:59:58"), d = row("../up", "02.01.2010", "08:00:01"),
            e = row("Trunk", "2.1.2010", "08:00:00");
  const RecordRow* rows[] = {&a, &b, &c, &d, &e};
  auto paths = FolderSavePaths(dir.Path(), rows);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0], dir.Path() / "20091231" / "Trunk235958.wav");
  EXPECT_EQ(paths[1], dir.Path() / "20100102" / "Trunk080000.wav");
  EXPECT_EQ(paths[2], dir.Path() / "20091231" / "Trunk235958 (2).wav");
  EXPECT_EQ(paths[3], dir.Path() / "20100102" / "__up080001.wav");
  EXPECT_FALSE(paths[4]);
  ASSERT_TRUE(CreateDayFolders(paths));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "20091231"));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "20100102"));

  std::ofstream(dir.Path() / "file") << "x";
  std::vector<std::optional<fs::path>> blocked = {dir.Path() / "file" / "20100102" / "a.wav"};
  EXPECT_FALSE(CreateDayFolders(blocked));
}

TEST(TempRecordings, RegistryFolderOrPrivateFolder) {
  test::TempDir dir;
  Registry registry(dir.Path() / "registry.ini");
  fs::path privateFolder;
  {
    std::unique_ptr<TempRecordings> temp = TempRecordings::Open(registry);
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->IsPrivate());
    privateFolder = temp->Folder();
    struct stat st {};
    ASSERT_EQ(::stat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(temp->ListenPath(), privateFolder / "rec.wav");
    EXPECT_EQ(temp->NextOpenWithPath(), privateFolder / "rec1.wav");
    EXPECT_EQ(temp->NextOpenWithPath(), privateFolder / "rec2.wav");
    std::ofstream(temp->ListenPath()) << "x";
    temp->Remember(temp->ListenPath());
    temp->Remember(temp->ListenPath());
    EXPECT_EQ(temp->Files().size(), 1u);
  }
  EXPECT_FALSE(fs::exists(privateFolder));

  fs::path chosen = dir.Path() / "downloads";
  ASSERT_FALSE(registry.SetString("SOFTWARE\\Vocalon4\\VLConsole", "TempData",
                                  " " + chosen.string() + "/ "));
  std::ofstream(dir.Path() / "keep.txt") << "x";
  {
    std::unique_ptr<TempRecordings> temp = TempRecordings::Open(registry);
    ASSERT_TRUE(temp);
    EXPECT_FALSE(temp->IsPrivate());
    EXPECT_EQ(temp->Folder(), chosen);
    fs::path rec = temp->NextOpenWithPath();
    std::ofstream(rec) << "x";
    temp->Remember(rec);
    std::ofstream(chosen / "other.wav") << "x";
  }
  EXPECT_FALSE(fs::exists(chosen / "rec1.wav"));
  EXPECT_TRUE(fs::exists(chosen / "other.wav"));  // only its own files go
}

}  // namespace
}  // namespace vl::console
