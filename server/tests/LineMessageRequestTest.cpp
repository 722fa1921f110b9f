// The line-message request against the real VLHttp: the eight files of a QT4 device byte for
// byte, deletion by an empty path, and requests that must not touch any file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/ByteCoding.h"
#include "common/platform/Cp1251.h"
#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

std::string F(std::string_view text, std::size_t width) { return ConsoleFieldBytes(text, width); }

std::string MessageFile(std::string_view path, std::uint8_t value) {
  std::string out;
  PutLe32(out, static_cast<std::uint32_t>(path.size()));
  return out + std::string(path) + static_cast<char>(value);
}

struct Slot {
  std::string value, text;
};

std::string Request(std::string_view serial, const std::array<Slot, 8>& slots) {
  std::string out = F(serial, 30);
  for (const Slot& s : slots) out += F(s.value, 2) + F(s.text, 500);
  return out;
}

class LineMessages : public ::testing::Test {
 protected:
  std::set<std::string> ManagerFiles() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fixture.root.ManagerDir()))
      if (e.is_regular_file() && e.path().extension() != ".log") names.insert(e.path().filename().string() + "=" + ReadAll(e.path()));
    return names;
  }
  bool Send(TestConsole& console, const std::string& fields) {
    ConsoleConnection c = console.Request('4');
    c.Send(fields);
    return c.ClosedWithoutData();
  }
  bool LoginOk(TestConsole& console, std::string_view user, std::string_view password) {
    auto reply = console.Login(user, password);
    return reply && reply->result == "1";
  }
  std::string File(const std::string& name) { return fixture.root.ReadFile("VLManager/" + name); }
  // The absolute path of the message folder, as the server sees it.
  std::string Folder() { return (fixture.root.ManagerDir() / "Messages").string() + "/"; }
  // A file made in the message folder (name in CP1251); its path as the console sends it.
  std::string Message(const std::string& cp1251Name) {
    const fs::path path(Folder() + Cp1251ToUtf8(cp1251Name));
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "RIFF";
    return Folder() + cp1251Name;
  }
  bool Exists(const std::string& name) { return fs::exists(fixture.root.ManagerDir() / name); }

  FixtureRoot fixture;
};

TEST_F(LineMessages, EachSlotIsWrittenOrDeleted) {
  const std::string serial = "KORVID_QT401603";
  fixture.root.WriteFile("VLManager/" + serial + "Line2", MessageFile("old.wav", 0));
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.3", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(console, "legacy", "plain"));  // the right to change settings

  const std::string cyrillic = Message("\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xFF.wav");  // CP1251
  // The longest path a field holds: folders of 100 characters and a file filling the rest.
  std::string name;
  while (Folder().size() + name.size() + 101 + 50 < 500) name += std::string(100, 'd') + "/";
  name += std::string(500 - Folder().size() - name.size(), 'w');
  const std::string longest = Message(name);
  const std::string in4 = Message("in4.wav"), out1 = Message("out1.wav"), out3 = Message("out3.wav"),
                    x = Message("x");
  const std::array<Slot, 8> slots = {{{"0", cyrillic}, {"0", ""}, {"0", longest}, {"7", in4},
                                      {"-1", out1}, {"0", ""}, {"99", out3}, {"0", x}}};
  ASSERT_TRUE(Send(console, Request(serial, slots)));

  EXPECT_EQ(File(serial + "Line1"), MessageFile(cyrillic, 0));
  EXPECT_FALSE(Exists(serial + "Line2"));
  EXPECT_EQ(File(serial + "Line3").size(), 505u);
  EXPECT_EQ(File(serial + "Line3"), MessageFile(longest, 0));
  EXPECT_EQ(File(serial + "Line4"), MessageFile(in4, 7));
  EXPECT_EQ(File(serial + "Line5"), MessageFile(out1, 255));
  EXPECT_FALSE(Exists(serial + "Line6"));  // the fixture's message is gone
  EXPECT_EQ(File(serial + "Line7"), MessageFile(out3, 99));
  EXPECT_EQ(File(serial + "Line8"), MessageFile(x, 0));

  // Eight empty paths delete all eight.
  std::array<Slot, 8> empty;
  empty.fill({"0", ""});
  ASSERT_TRUE(Send(console, Request(serial, empty)));
  for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Exists(serial + "Line" + std::to_string(n))) << n;
}

TEST_F(LineMessages, ARequestWithABadValueOrCutShortChangesNoFile) {
  const std::string serial = "KORVID_QT401603";
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(console, "Administrator", fixture.adminPassword));
  std::array<Slot, 8> slots;
  slots.fill({"0", ""});
  const std::string old = Message("old.wav");
  slots[0] = {"0", old};
  ASSERT_TRUE(Send(console, Request(serial, slots)));
  ASSERT_TRUE(Exists(serial + "Line1"));
  const std::set<std::string> before = ManagerFiles();

  slots.fill({"1", Message("a.wav")});
  slots[2].value = "x";
  ASSERT_TRUE(Send(console, Request(serial, slots)));
  // Cut short after three slots that would delete the message: once the server has closed
  // the connection it has deleted nothing.
  std::array<Slot, 8> cleared;
  cleared.fill({"0", ""});
  const std::string cut = Request(serial, cleared);
  ConsoleConnection c = console.Request('4');
  ASSERT_TRUE(c.Send(cut.substr(0, cut.size() - 5 * (2 + 500))));
  c.EndSending();
  EXPECT_TRUE(c.ClosedWithoutData());
  EXPECT_EQ(ManagerFiles(), before);
  EXPECT_EQ(File(serial + "Line1"), MessageFile(old, 0));
}

TEST_F(LineMessages, SerialsThatCannotNameAFileAndConsolesWithoutTheRightTouchNothing) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));
  TestConsole oper("127.0.0.3", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(oper, "oper", fixture.operPassword));
  TestConsole stranger("127.0.0.4", server.port, server.pushPort);
  std::array<Slot, 8> slots;
  slots.fill({"1", "/etc/passwd"});
  const auto before = ManagerFiles();
  for (std::string serial : {"../VLService/a1", "KORVID_QT40160", "KORVID_QT4016031", "KORVID QT401603",
                             "KORVID/QT401603", ""})
    EXPECT_TRUE(Send(admin, Request(serial, slots))) << serial;
  EXPECT_TRUE(Send(oper, Request("KORVID_QT401603", slots)));
  EXPECT_TRUE(Send(stranger, Request("KORVID_QT401603", slots)));
  EXPECT_EQ(ManagerFiles(), before);
  EXPECT_FALSE(fs::exists(fixture.root.ServiceDir() / "a1Line1"));
}

// Only files of the message folder may be played into a line: any other path refuses the whole
// request, which changes no file.
TEST_F(LineMessages, PathsOutsideTheMessageFolderAreRefused) {
  const std::string serial = "KORVID_QT401603";
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole console("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(console, "Administrator", fixture.adminPassword));
  const std::string inside = Message("in.wav");
  fs::create_directory_symlink("/etc", Folder() + "etc");
  fs::create_symlink("/etc/passwd", Folder() + "passwd.wav");
  fixture.root.WriteFile("VLManager/outside.wav", "RIFF");
  const auto before = ManagerFiles();
  for (const std::string& bad :
       {std::string("/etc/passwd"), Folder() + "../outside.wav", Folder() + "passwd.wav", Folder() + "etc/hosts",
        Folder() + "missing.wav", Folder(), std::string("Messages/in.wav")}) {
    std::array<Slot, 8> slots;
    slots.fill({"0", ""});
    slots[0] = {"0", inside};
    slots[5] = {"3", bad};
    ASSERT_TRUE(Send(console, Request(serial, slots)));
    EXPECT_EQ(ManagerFiles(), before) << bad;
  }
  std::array<Slot, 8> slots;
  slots.fill({"0", ""});
  slots[0] = {"0", inside};
  ASSERT_TRUE(Send(console, Request(serial, slots)));
  EXPECT_EQ(File(serial + "Line1"), MessageFile(inside, 0));
}

}  // namespace
}  // namespace vl::test
