#include <gtest/gtest.h>

#include "common/Password.h"
#include "server/CommandServer.h"
#include "server/LoginReply.h"
#include "server/RequestHandlers.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/TestConsole.h"

namespace vl::server {
namespace {

UserData User(std::string name, std::string stored, bool active) {
  UserData u;
  u.UserName = std::move(name);
  u.Password = std::move(stored);
  u.Active = active;
  return u;
}

TEST(FindLoginUser, FirstActiveUserWithNameAndPassword) {
  std::string hash = *HashPassword("pw");
  std::vector<UserData> users = {User("admin", hash, true), User("twin", hash, false), User("twin", hash, true),
                                 User("old", "clear", true), User("open", "", true)};
  struct Case {
    const char* name;
    const char* password;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"admin", "pw", 0},      {"admin", "PW", std::nullopt}, {"Admin", "pw", std::nullopt},
      {"twin", "pw", 2},       {"old", "clear", 3},           {"old", hash.c_str(), std::nullopt},
      {"open", "", 4},         {"open", "x", std::nullopt},   {"", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindLoginUser(users, c.name, c.password), c.expected) << c.name;
}

TEST(LoginRequestTest, NoUsersMeansNoAnswerAtAll) {
  test::InstallRoot root;
  ServerOptions options;
  options.requestPort = 0;
  options.bindAddress = "127.0.0.1";
  ServerForm form(root.ManagerDir().string(), root.ServerDir().string(), options);
  RequestTable table = BuildRequestTable();
  CommandServer server(form, table);
  ASSERT_FALSE(server.Start());
  test::TestConsole console("127.0.0.2", server.Port(), 1);
  test::ConsoleConnection c = console.Request('a');
  c.SendField("Administrator", 100);
  c.SendField("", 100);
  EXPECT_TRUE(c.ClosedWithoutData());
  EXPECT_FALSE(form.OnlineConsoles.Lookup("127.0.0.2"));
  server.Stop();
}

}  // namespace
}  // namespace vl::server
