// The caller-ID steps of a line with their files: the dump and the number handed on.
#include "service/CallerId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Names.h"
#include "service/CallerIdDump.h"
#include "tests/support/InstallRoot.h"
#include "tools/recorder-emulator/CallerIdGenerator.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Record(std::size_t n, char fill) { return "new" + std::string(n, fill); }

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(CallerIdDump, AppendsRecordsThenKeepsTheNewestBytes) {
  test::InstallRoot root;
  const fs::path file = root.ManagerDir() / names::kCallerIdDump;
  CallerIdDump dump;
  std::string expected;
  for (auto [n, fill] : {std::pair{10, '\1'}, {20, '\2'}, {60, '\3'}}) {
    ASSERT_TRUE(dump.Append(file, Bytes(n, fill), 100));
    expected += Record(n, fill);
  }
  EXPECT_EQ(test::ReadAll(file), expected);  // 99 bytes, still under the limit

  ASSERT_TRUE(dump.Append(file, Bytes(5, '\4'), 100));
  expected += Record(5, '\4');
  EXPECT_EQ(test::ReadAll(file), expected.substr(expected.size() - 100));

  // A record larger than the limit leaves only its own tail.
  ASSERT_TRUE(dump.Append(file, Bytes(150, '\5'), 100));
  EXPECT_EQ(test::ReadAll(file), std::string(100, '\5'));
  for (const std::string& name : FolderNames(root.ManagerDir())) EXPECT_NE(name[0], '.') << name;  // no leftovers
}

TEST(CallerIdDump, StaysWithinOneMebibyteOfRealBuffers) {
  test::InstallRoot root;
  const fs::path file = root.ManagerDir() / names::kCallerIdDump;
  CallerIdDump dump;
  Bytes buffer(56000);
  for (int i = 0; i < 20; ++i) {
    buffer.assign(56000, static_cast<std::uint8_t>(i));
    ASSERT_TRUE(dump.Append(file, buffer));
  }
  const std::string bytes = test::ReadAll(file);
  ASSERT_EQ(bytes.size(), kCallerIdDumpLimit);
  EXPECT_EQ(bytes.substr(bytes.size() - 56003), Record(56000, '\x13'));
  // 20 x 56003 bytes were written; the first record and part of the second are gone.
  EXPECT_EQ(bytes.substr(0, 1), "\x01");
}

// The QT4 tone dump: the tones without a mark, kept to the limit the same way.
TEST(CallerIdDump, ToneDumpKeepsTheNewestTonesUnmarked) {
  test::InstallRoot root;
  const fs::path file = root.ManagerDir() / ("KORVID_QT4X0001" + std::string(names::kToneDumpSuffix));
  CallerIdDump dump;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(dump.AppendMarked(file, {}, Bytes(640, static_cast<char>(i)), 10000));
    expected += std::string(640, static_cast<char>(i));
  }
  EXPECT_EQ(test::ReadAll(file), expected.substr(expected.size() - 10000));
}

TEST(CallerIdDump, UnwritableFileIsSkipped) {
  test::InstallRoot root;
  CallerIdDump dump;
  EXPECT_FALSE(dump.Append(root.Path() / "missing" / names::kCallerIdDump, Bytes(10, 1)));
}

Bytes BurstAudio(std::string_view number) {
  const emu::MdmfParameter p[] = {{emu::kMdmfDateTime, "12250930"}, {emu::kMdmfNumber, std::string(number)}};
  std::vector<double> x = emu::Silence(500);
  emu::Append(x, emu::FskCallerIdSignal(emu::MdmfMessage(p)));
  emu::Append(x, emu::Silence(300));
  return emu::ToQtSamples(x);
}

TEST(CallerIdSteps, FskFillsAnEmptyNumberAndWritesOnlyWhenFinal) {
  test::InstallRoot root;
  std::vector<std::string> written;
  auto writer = [&written](const std::string& number) { written.push_back(number); };
  const Bytes audio = BurstAudio("5551234567");
  CallerIdDump dump;

  std::string number;
  RunFskCallerIdDecoder(audio, dump, root.ManagerDir(), number, false, writer);
  EXPECT_EQ(number, "5551234567");
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(fs::file_size(root.ManagerDir() / names::kCallerIdDump), 3 + audio.size());

  // A number found at an earlier ring stays, and is the one written.
  number = "123";
  RunFskCallerIdDecoder(audio, dump, root.ManagerDir(), number, true, writer);
  EXPECT_EQ(number, "123");
  EXPECT_EQ(written, std::vector<std::string>{"123"});

  // Nothing found: the final step still writes, with an empty number.
  number.clear();
  RunFskCallerIdDecoder(Bytes(20000, 128), dump, root.ManagerDir(), number, true, writer);
  EXPECT_EQ(written, (std::vector<std::string>{"123", ""}));
}

TEST(CallerIdSteps, DtmfScanWritesOnlyAFoundNumber) {
  std::vector<std::string> written;
  auto writer = [&written](const std::string& number) { written.push_back(number); };
  RunDtmfCallerIdScan(Bytes(8000, 128), writer);
  EXPECT_TRUE(written.empty());
  std::vector<double> x = emu::Silence(100);
  emu::Append(x, emu::DtmfSignal("A4951234C"));
  RunDtmfCallerIdScan(emu::ToQtSamples(x), writer);
  EXPECT_EQ(written, std::vector<std::string>{"4951234"});
}

}  // namespace
}  // namespace vl
