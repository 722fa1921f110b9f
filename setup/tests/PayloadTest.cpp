// The payload as the packer writes it and Setup reads it: chunks numbered from the end of
// the file, each checked against the file before anything is read; and the one layout list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ByteCoding.h"
#include "common/DeviceFile.h"
#include "common/ShippedDeviceFiles.h"
#include "common/platform/Process.h"
#include "common/platform/WholeFile.h"
#include "setup/InstallLayout.h"
#include "setup/Payload.h"
#include "setup/tests/TestFiles.h"
#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"

namespace vl::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_files::Read;
using test_files::Write;

// Chunk n's bytes: of a different length each, one of them empty.
std::string ChunkBytes(int n) { return n == 7 ? std::string() : std::string(static_cast<std::size_t>(n * 37 + 1), static_cast<char>('A' + n)); }

class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any real executable image serves; a small one of the system's.
    image_ = dir_ / "image";
    fs::copy_file("/bin/true", image_);
    imageBytes_ = Read(image_);
    installer_ = dir_ / "SetupVocalon";
    fs::copy_file(image_, installer_);
    for (int n = kPayloadChunks; n >= 1; --n) chunks_.push_back(ChunkBytes(n));
    std::vector<std::string_view> views(chunks_.begin(), chunks_.end());
    ASSERT_FALSE(AppendPayload(installer_, views));
  }

  test::TempDir dir_;
  fs::path image_, installer_;
  std::string imageBytes_;
  std::vector<std::string> chunks_;
};

TEST_F(PayloadTest, ChunksAreNumberedFromTheEndAndReadInAnyOrder) {
  const std::string file = Read(installer_);
  auto payload = Payload::Open(installer_, kPayloadChunks);
  ASSERT_TRUE(payload) << payload.error();
  // Chunk 1: the last bytes before the final trailer, which holds its length + 4.
  EXPECT_EQ(DecodeLe32(file.data() + file.size() - 4), ChunkBytes(1).size() + 4);
  EXPECT_EQ(file.substr(file.size() - 4 - ChunkBytes(1).size(), ChunkBytes(1).size()), ChunkBytes(1));
  // The highest chunk starts right where the program ends.
  EXPECT_EQ(file.substr(imageBytes_.size(), ChunkBytes(kPayloadChunks).size()), ChunkBytes(kPayloadChunks));
  EXPECT_EQ(file.compare(0, imageBytes_.size(), imageBytes_), 0);
  for (int n : {35, 1, 7, 20, 1, 34, 2}) {
    std::string bytes = "left over";
    ASSERT_FALSE(payload->Read(n, bytes)) << n;
    EXPECT_EQ(bytes, ChunkBytes(n)) << n;
    EXPECT_EQ(payload->Size(n), ChunkBytes(n).size()) << n;
  }
  // An empty chunk is a trailer holding 4.
  EXPECT_EQ(payload->Size(7), 0u);
  std::string bytes;
  EXPECT_TRUE(payload->Read(0, bytes));
  EXPECT_TRUE(payload->Read(kPayloadChunks + 1, bytes));
}

TEST_F(PayloadTest, DamagedInstallerIsRefusedWhole) {
  const std::string good = Read(installer_);
  std::string twoMore = good;
  twoMore.insert(imageBytes_.size(), "xy");  // stray bytes between the program and its chunks
  std::string claimsTooMuch = good;
  EncodeLe32(claimsTooMuch.data() + good.size() - 4, static_cast<std::uint32_t>(good.size()));
  std::string claimsTooLittle = good;
  EncodeLe32(claimsTooLittle.data() + good.size() - 4, 3);
  std::string notElf = good;
  notElf[1] = 'X';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"last byte cut off", good.substr(0, good.size() - 1)},
      {"first chunk byte cut off", good.substr(0, imageBytes_.size()) + good.substr(imageBytes_.size() + 1)},
      {"stray bytes before the chunks", twoMore},
      {"trailer longer than the file", claimsTooMuch},
      {"trailer shorter than itself", claimsTooLittle},
      {"no payload at all", imageBytes_},
      {"not an executable", notElf},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    const fs::path damaged = dir_ / "damaged";
    Write(damaged, c.bytes);
    auto payload = Payload::Open(damaged, kPayloadChunks);
    ASSERT_FALSE(payload) << c.name;
    EXPECT_NE(payload.error().find("damaged"), std::string::npos) << c.name << ": " << payload.error();
  }
  // One chunk fewer than expected: the walk ends inside the program.
  EXPECT_FALSE(Payload::Open(installer_, kPayloadChunks + 1));
  EXPECT_FALSE(Payload::Open(dir_ / "missing", kPayloadChunks));
}

TEST(InstallLayoutTest, TheBuiltInListHoldsEveryChunkOnceAndTheProgramsOfTheInstallRoot) {
  const auto& layout = InstallLayout();
  for (int n = 1; n <= kPayloadChunks; ++n) EXPECT_EQ(ChunkEntry(n).chunk, n);
  EXPECT_EQ(ChunkEntry(1).file, "Uninstall");
  EXPECT_EQ(ChunkEntry(2).file, "VLService/VLService");
  EXPECT_EQ(ChunkEntry(8).component, Component::Console);
  EXPECT_EQ(ChunkEntry(12).source, SourceKind::RecordsDb);
  // The wizard rides in the WinPcap installer's chunk and is never installed.
  EXPECT_EQ(ChunkEntry(33).component, Component::Setup);
  EXPECT_EQ(ChunkEntry(33).sourceName, "SetupWizard");
  EXPECT_EQ(ChunkEntry(33).file, "");
  EXPECT_EQ(ChunkEntry(35).file, "VLHttpServer/VLCti");
  // The programs scripts/install-root places, from the same list.
  std::vector<std::string> programs;
  for (const auto& e : layout)
    if (e.source == SourceKind::Program && e.component != Component::Setup) programs.push_back(e.file.string());
  EXPECT_EQ(programs, (std::vector<std::string>{"Uninstall", "VLService/VLService", "UninstallWizard",
                                                "VLManager/VLManager", "VLHttpServer/VLHttp", "VLConsole/VLConsole",
                                                "VLService/VLLauncher", "VLHttpServer/VLCti", "Setup"}));
}

// Setup and Uninstall run where the Qt runtime is not installed (Setup installs it): only
// their wizards, programs of their own, link Qt.
TEST(InstallLayoutTest, SetupAndUninstallNeedNoQt) {
  for (const char* program : {"Setup", "Uninstall", "SetupWizard"}) {
    auto needed = RunCommand("/usr/bin/readelf", {"--dynamic", (test::BuiltProgramsDir() / program).string()}, 60s);
    ASSERT_TRUE(needed && needed->exitStatus == 0) << program;
    EXPECT_EQ(needed->output.find("libQt6") == std::string::npos, std::string_view(program) != "SetupWizard")
        << program << ":\n" << needed->output;
  }
}

TEST(InstallLayoutTest, BadListsAreRefused) {
  std::string all;
  for (int n = 1; n <= kPayloadChunks; ++n) all += std::to_string(n) + " - - -\n";
  EXPECT_TRUE(ParseLayout(all));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a chunk missing", all.substr(all.find('\n') + 1)},
      {"a chunk twice", all + "5 server VLManager/QT device QT\n"},
      {"chunk out of range", all + "36 server X program X\n"},
      {"path leaving the root", all + "- server ../etc/passwd program X\n"},
      {"absolute path", all + "- server /usr/bin/X program X\n"},
      {"unknown component", all + "- desktop X program X\n"},
      {"unknown source", all + "- server X download X\n"},
      {"unknown device file", all + "- server X device QZ\n"},
      {"program without a name", all + "- server X program\n"},
      {"three columns", all + "- server X\n"},
      {"a chunk for Setup installed somewhere", all + "- setup bin/X program X\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseLayout(c.text)) << c.name;
}

// The packer, run as the build runs it: programs it finds, device files and databases it
// makes, empty chunks for what the build did not make.
TEST(PackSetupTest, InstallerCarriesTheBuiltProgramsAndTheMadeFiles) {
  test::TempDir dir;
  const fs::path programs = dir / "bin";
  fs::create_directories(programs);
  Write(programs / "VLService", "service program bytes");
  Write(programs / "VLConsole", std::string(100000, 'c'));
  const fs::path installer = dir / "SetupVocalon";
  auto run = RunCommand(test::BuiltProgramsDir() / "vl-pack-setup",
                        {"/bin/true", programs.string(), installer.string()}, 120s);
  ASSERT_TRUE(run && run->exitStatus == 0) << (run ? run->output : "did not run");
  EXPECT_TRUE((fs::status(installer).permissions() & fs::perms::owner_exec) != fs::perms::none);

  auto payload = Payload::Open(installer, kPayloadChunks);
  ASSERT_TRUE(payload) << payload.error();
  auto chunk = [&](int n) {
    std::string bytes;
    EXPECT_FALSE(payload->Read(n, bytes));
    return bytes;
  };
  EXPECT_EQ(chunk(2), "service program bytes");
  EXPECT_EQ(chunk(8), std::string(100000, 'c'));
  EXPECT_EQ(chunk(4), "");  // VLManager not built here
  const std::vector<std::uint8_t> qt = ShippedDeviceFile(DeviceFileKind::Qt);
  EXPECT_EQ(chunk(5), std::string(qt.begin(), qt.end()));
  EXPECT_EQ(chunk(12).substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(chunk(13).substr(0, 16), std::string("SQLite format 3\0", 16));
  for (int n : {3, 9, 16, 33}) EXPECT_EQ(chunk(n), "") << n;  // not built here
}

}  // namespace
}  // namespace vl::setup
