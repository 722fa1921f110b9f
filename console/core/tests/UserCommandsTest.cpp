#include "console/core/UserCommands.h"

#include <gtest/gtest.h>

namespace vl::console {
namespace {

std::string Field(const std::string& text, std::size_t width) {
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

// "Иван" in CP1251.
const std::string kIvan = "\xC8\xE2\xE0\xED";

UserForm Sample() {
  UserForm u;
  u.name = "Иван";
  u.password = "secret";
  u.active = true;
  u.onlineListening = false;
  u.changeSettings = true;
  u.deleteRecords = false;
  u.allowedLines = "101;102";
  u.description = "desk";
  return u;
}

TEST(UserRequests, Layouts) {
  EXPECT_EQ(AddUserRequest(Sample()), Field("f", 2) + Field(kIvan, 100) + Field("secret", 100) + "1010" +
                                          Field("101;102", 500) + Field("desk", 100));
  EXPECT_EQ(EditUserRequest("old", Sample()),
            Field("h", 2) + Field("old", 100) + Field(kIvan, 100) + "1010" + Field("101;102", 500) + Field("desk", 100));
  EXPECT_EQ(ChangePasswordRequest("Иван", "new"), Field("e", 2) + Field(kIvan, 100) + Field("new", 100));
  EXPECT_EQ(DeleteUserRequest("Иван"), Field("g", 2) + Field(kIvan, 100));
  UserForm longer = Sample();
  longer.description = std::string(150, 'd');
  EXPECT_EQ(AddUserRequest(longer).size(), 2u + 100 + 100 + 4 + 500 + 100);
}

TEST(UserRequests, AsReceivedCutsAndTrims) {
  EXPECT_EQ(AsReceived("  Иван  ", 100), "Иван");
  EXPECT_EQ(AsReceived(std::string(120, 'x'), 100), std::string(100, 'x'));
  EXPECT_EQ(AsReceived(std::string(99, 'x') + "  y", 100), std::string(99, 'x'));
}

UserList Seeded() {
  UserList list;
  list.Reset({{"Administrator", "", false, false, "", false, false, ""},
              {"operator", "", true, true, "1;2", false, true, "night"}});
  return list;
}

TEST(UserList, NameChecks) {
  UserList list = Seeded();
  struct Case {
    std::string name;
    std::optional<std::size_t> editing;
    NameCheck expected;
  } cases[] = {
      {"operator", std::nullopt, NameCheck::Taken},      // adding any row's name
      {"Administrator", std::nullopt, NameCheck::Taken},
      {"operator", 1, NameCheck::Ok},                    // keeping one's own name
      {"Administrator", 1, NameCheck::Taken},
      {"", std::nullopt, NameCheck::Empty},
      {"", 1, NameCheck::Empty},
      {"Operator", std::nullopt, NameCheck::Ok},         // names compare exactly
  };
  for (const Case& c : cases) EXPECT_EQ(list.CheckName(c.name, c.editing), c.expected) << c.name;
}

TEST(UserList, PasswordChecks) {
  UserList list = Seeded();
  list.RememberPassword("Administrator", "pw");
  struct Case {
    std::string name, oldPassword, newPassword, confirmation;
    PasswordCheck expected;
  } cases[] = {
      {"Administrator", "pw", "n1", "n1", PasswordCheck::Ok},
      {"Administrator", " pw ", "n1", " n1", PasswordCheck::Ok},  // typed blanks do not count
      {"Administrator", "PW", "n1", "n1", PasswordCheck::WrongOld},
      {"Administrator", "pw", "n1", "n2", PasswordCheck::Unconfirmed},
      // The server sends no passwords: one never seen here is not tested.
      {"operator", "anything", "n1", "n1", PasswordCheck::Ok},
      {"operator", "", "n1", "n2", PasswordCheck::Unconfirmed},
      {"nobody", "", "n1", "n1", PasswordCheck::NoUser},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.CheckPasswordChange(c.name, c.oldPassword, c.newPassword, c.confirmation), c.expected)
        << c.name << " " << c.oldPassword;
  for (const ConsoleUser& u : list.Users()) EXPECT_TRUE(u.form.password.empty());
  ASSERT_TRUE(list.Users()[0].passwordHash.has_value());
  EXPECT_EQ(list.Users()[0].passwordHash->find("pw"), std::string::npos);

  // The copy follows a change, so a second change is tested against the new password.
  list.SetPassword("operator", "n1");
  EXPECT_EQ(list.CheckPasswordChange("operator", "anything", "x", "x"), PasswordCheck::WrongOld);
  EXPECT_EQ(list.CheckPasswordChange("operator", "n1", "x", "x"), PasswordCheck::Ok);
}

TEST(UserList, AddEditRemove) {
  UserList list = Seeded();
  list.Add(Sample());
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_TRUE(list.Users()[2].form.password.empty());
  EXPECT_EQ(list.CheckPasswordChange("Иван", "secret", "a", "a"), PasswordCheck::Ok);
  EXPECT_EQ(list.CheckPasswordChange("Иван", "wrong", "a", "a"), PasswordCheck::WrongOld);

  UserForm edit = Sample();
  edit.name = "Пётр";
  edit.active = false;
  list.Edit(2, edit);
  EXPECT_EQ(list.Users()[2].form.name, "Пётр");
  EXPECT_FALSE(list.Users()[2].form.active);
  EXPECT_EQ(list.CheckPasswordChange("Пётр", "secret", "a", "a"), PasswordCheck::Ok);

  EXPECT_FALSE(list.Remove("Administrator"));
  EXPECT_FALSE(list.Remove("nobody"));
  EXPECT_TRUE(list.Remove("operator"));
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.Users()[1].form.name, "Пётр");
}

}  // namespace
}  // namespace vl::console
