#include <gtest/gtest.h>

#include "console/core/ConsoleRequests.h"
#include "console/core/LinesState.h"

namespace vl::console {
namespace {

std::string Nul(std::size_t n) { return std::string(n, '\0'); }

TEST(RequestsTest, CommandOnlyRequestsAreTheLetterAndOneNul) {
  EXPECT_EQ(LogoutRequest(), std::string("j\0", 2));
  EXPECT_EQ(SearchDevicesRequest(), std::string("3\0", 2));
  EXPECT_EQ(RestartRequest(), std::string("5\0", 2));
  EXPECT_EQ(ListenStopRequest(), std::string("s\0", 2));
}

TEST(RequestsTest, LoginCarriesNameAndPasswordAsCp1251Fields) {
  std::string bytes = LoginRequest("Оператор", "secret");
  ASSERT_EQ(bytes.size(), 202u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("a\0", 2));
  EXPECT_EQ(bytes.substr(2, 100), "\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0" + Nul(92));
  EXPECT_EQ(bytes.substr(102, 100), "secret" + Nul(94));
  // A text longer than its field is cut, leaving no NUL.
  EXPECT_EQ(LoginRequest(std::string(120, 'x'), "").substr(2, 100), std::string(100, 'x'));
}

TEST(RequestsTest, ListenStartSendsTheLineKey) {
  EXPECT_EQ(ListenStartRequest("KORVID_QC10000121"),
            std::string("l\0", 2) + "KORVID_QC10000121" + Nul(13));
}

TEST(RequestsTest, LineNamesGoQmsQcQbQtWithSerialsBeforeNames) {
  LineNameGroups g;
  g.qt.serials = {"KORVID_QT101603"};
  g.qt.names = {"a", "", "Бухгалтерия", "d"};
  std::string bytes = LineNamesRequest(g);
  std::string expected = std::string("o\0", 2);
  expected += "0" + Nul(9);  // QMS
  expected += "0" + Nul(9);  // QC
  expected += "0" + Nul(9);  // QB
  expected += "1" + Nul(9);
  expected += "KORVID_QT101603" + Nul(15);
  expected += "a" + Nul(29) + Nul(30) + "\xC1\xF3\xF5\xE3\xE0\xEB\xF2\xE5\xF0\xE8\xFF" + Nul(19) + "d" + Nul(29);
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace vl::console
