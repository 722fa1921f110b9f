// The user requests against the real VLHttp: what each does to `data`, what is refused and
// leaves the file as it was, and that the stored passwords are hashes that log in.
#include <gtest/gtest.h>

#include <functional>

#include "server/UserRequests.h"
#include "server/tests/ServerFixture.h"

namespace vl::test {
namespace {

std::string F(std::string_view text, std::size_t width) { return ConsoleFieldBytes(text, width); }

std::string AddFields(std::string_view name, std::string_view password, std::string_view rights,
                      std::string_view lines = "", std::string_view description = "") {
  std::string out = F(name, 100) + F(password, 100);
  for (char r : rights) out += F(r == '_' ? "" : std::string(1, r), 1);
  return out + F(lines, 500) + F(description, 100);
}

std::string EditFields(std::string_view oldName, std::string_view name, std::string_view rights,
                       std::string_view lines = "", std::string_view description = "") {
  std::string out = F(oldName, 100) + F(name, 100);
  for (char r : rights) out += F(std::string(1, r), 1);
  return out + F(lines, 500) + F(description, 100);
}

class UserRequests : public ::testing::Test {
 protected:
  std::string Data() { return fixture.root.ReadFile("VLManager/data"); }
  std::vector<UserData> Users() {
    auto file = DecodeSettingsFile(Data(), kDefaultSettingsKey);
    EXPECT_TRUE(file) << (file ? "" : file.error());
    return file ? file->Users : std::vector<UserData>{};
  }
  bool Send(TestConsole& console, char letter, const std::string& fields) {
    ConsoleConnection c = console.Request(letter);
    c.Send(fields);
    return c.ClosedWithoutData();
  }
  bool LoginOk(TestConsole& console, std::string_view user, std::string_view password) {
    auto reply = console.Login(user, password);
    return reply && reply->result == "1";
  }
  static std::string Names(const std::vector<UserData>& users) {
    std::string out;
    for (const auto& u : users) out += u.UserName + ";";
    return out;
  }

  FixtureRoot fixture;
};

TEST_F(UserRequests, EachRequestChangesUsersAndData) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));

  struct Step {
    char letter;
    std::string fields;
    bool changes;       // false: `data` keeps its bytes
    std::string names;  // the users afterwards
    std::function<void(const std::vector<UserData>&)> check = nullptr;
  };
  const std::string base = "Administrator;oper;asleep;legacy;";
  const Step steps[] = {
      {'f', AddFields("new", "pw1", "10x_", "5;6", "desc"), true, base + "new;",
       [](const std::vector<UserData>& u) {
         const UserData& n = u.back();
         EXPECT_TRUE(n.Active && !n.OnlineListening && !n.ChangeSettings && !n.DeleteRecords);
         EXPECT_EQ(n.AllowedLines + "|" + n.Description, "5;6|desc");
         EXPECT_TRUE(VerifyPassword(n.Password, "pw1"));
       }},
      {'f', AddFields("oper", "pw", "1111"), false, base + "new;"},  // name taken
      {'f', AddFields("", "pw", "1111"), false, base + "new;"},      // no name
      {'f', AddFields("Oper", "", "0000"), true, base + "new;Oper;"},
      {'e', F("new", 100) + F("pw2", 100), true, base + "new;Oper;"},
      {'h', EditFields("new", "renamed", "0101", "7", "d2"), true, base + "renamed;Oper;"},
      {'h', EditFields("renamed", "oper", "1111"), false, base + "renamed;Oper;"},  // name taken
      {'h', EditFields("renamed", "", "1111"), false, base + "renamed;Oper;"},
      {'g', F("Administrator", 100), false, base + "renamed;Oper;"},  // the administrator stays
      {'g', F("asleep", 100), true, "Administrator;oper;legacy;renamed;Oper;"},
      {'g', F("nobody", 100), true, "Administrator;oper;legacy;renamed;Oper;"},
      {'h', F("nobody", 100), true, "Administrator;oper;legacy;renamed;Oper;"},  // rest unread
  };
  for (const Step& s : steps) {
    std::string before = Data();
    ASSERT_TRUE(Send(admin, s.letter, s.fields)) << s.letter;
    if (!s.changes) {
      EXPECT_EQ(Data(), before) << s.letter << " " << s.names;
    }
    EXPECT_EQ(Names(Users()), s.names) << s.letter;
    if (s.check) s.check(Users());
  }

  std::vector<UserData> users = Users();
  const UserData& renamed = users[3];
  EXPECT_EQ(renamed.AllowedLines, "7");
  EXPECT_EQ(renamed.Description, "d2");
  EXPECT_EQ(std::vector<bool>({renamed.Active, renamed.OnlineListening, renamed.ChangeSettings, renamed.DeleteRecords}),
            std::vector<bool>({false, true, false, true}));
  // Passwords are hashes, never the clear text; an empty one stays empty.
  for (const UserData& u : users) EXPECT_TRUE(u.Password.empty() || IsPasswordHash(u.Password)) << u.UserName;
  EXPECT_TRUE(VerifyPassword(renamed.Password, "pw2"));
  EXPECT_EQ(users[4].Password, "");
  EXPECT_EQ(Data().find("pw2"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(users[2].Password, "plain"));  // an older clear one, hashed on save

  // The new password logs in; the new user's rights are what the login reports.
  ASSERT_TRUE(Send(admin, 'h', EditFields("renamed", "renamed", "1000")));
  TestConsole other("127.0.0.3", server.port, server.pushPort);
  EXPECT_TRUE(LoginOk(other, "renamed", "pw2"));
  EXPECT_FALSE(LoginOk(other, "renamed", "pw1"));
}

TEST_F(UserRequests, TheAdministratorCanBeRenamedButNotLockedOut) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));
  ASSERT_TRUE(Send(admin, 'e', F("Administrator", 100) + F("root pw", 100)));
  ASSERT_TRUE(Send(admin, 'h', EditFields("Administrator", "Boss", "0000", "", "chief")));
  UserData boss = Users().front();
  EXPECT_EQ(boss.UserName, "Boss");
  EXPECT_EQ(boss.Description, "chief");
  EXPECT_TRUE(boss.Active);
  TestConsole again("127.0.0.3", server.port, server.pushPort);
  EXPECT_TRUE(LoginOk(again, "Boss", "root pw"));
  EXPECT_EQ(Names(Users()), "Boss;oper;asleep;legacy;");
}

TEST_F(UserRequests, OnlyTheAdministratorsConsoleIsServed) {
  RunningServer server(fixture);
  ASSERT_TRUE(server.ready);
  TestConsole settingsUser("127.0.0.3", server.port, server.pushPort);  // may change settings, not users
  ASSERT_TRUE(LoginOk(settingsUser, "legacy", "plain"));
  TestConsole stranger("127.0.0.4", server.port, server.pushPort);
  const std::string before = Data();
  for (TestConsole* console : {&settingsUser, &stranger}) {
    EXPECT_TRUE(Send(*console, 'e', F("Administrator", 100) + F("mine", 100)));
    EXPECT_TRUE(Send(*console, 'f', AddFields("intruder", "x", "1111")));
    EXPECT_TRUE(Send(*console, 'g', F("oper", 100)));
    EXPECT_TRUE(Send(*console, 'h', EditFields("oper", "oper", "1111")));
  }
  EXPECT_EQ(Data(), before);
}

TEST_F(UserRequests, AStalledEditHoldsUpNobodyAndChangesNothing) {
  // A read time-out far beyond the console's own wait for a login reply.
  RunningServer server(fixture, {{"VOCALON_READ_TIMEOUT_MS", "60000"}});
  ASSERT_TRUE(server.ready);
  TestConsole admin("127.0.0.2", server.port, server.pushPort);
  ASSERT_TRUE(LoginOk(admin, "Administrator", fixture.adminPassword));
  ConsoleConnection stalled = admin.Request('h');
  stalled.Send(F("oper", 100) + F("hijack", 100) + F("1", 1));  // and then nothing

  // Logins and other user requests go on meanwhile.
  TestConsole other("127.0.0.3", server.port, server.pushPort);
  EXPECT_TRUE(LoginOk(other, "oper", fixture.operPassword));
  ASSERT_TRUE(Send(admin, 'e', F("oper", 100) + F("op2", 100)));
  EXPECT_TRUE(VerifyPassword(Users()[1].Password, "op2"));

  stalled.Close();
  EXPECT_TRUE(admin.Probe());
  EXPECT_EQ(Names(Users()), "Administrator;oper;asleep;legacy;");
}

TEST(UserListEdits, DuplicatesOfAnOlderFile) {
  auto user = [](std::string name, std::string password) {
    UserData u;
    u.UserName = std::move(name);
    u.Password = std::move(password);
    return u;
  };
  std::vector<UserData> users = {user("a", ""), user("b", "1"), user("x", "2"), user("b", "3")};
  server::SetPasswordOfName(users, "b", "H");
  EXPECT_EQ(users[1].Password, "H");
  EXPECT_EQ(users[3].Password, "H");
  EXPECT_TRUE(server::DeleteFirstOfName(users, "b"));
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[2].UserName, "b");
  EXPECT_FALSE(server::DeleteFirstOfName(users, "a"));
  EXPECT_FALSE(server::AddUserChecked(users, user("b", "")));
  server::UserEdit edit;
  edit.UserName = "b";
  EXPECT_FALSE(server::EditUserChecked(users, 1, edit));  // "b" is another user's
  EXPECT_TRUE(server::EditUserChecked(users, 2, edit));   // its own name
}

}  // namespace
}  // namespace vl::test
