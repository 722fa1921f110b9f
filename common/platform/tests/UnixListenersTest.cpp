#include "common/platform/UnixListeners.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vl {
namespace {

TEST(ParseUnixListeners, KeepsListeningStreamSocketsWithPaths) {
  const char* table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1001 /run/bus/KORVID_T0000001\n"
      "0000000000000000: 00000003 00000000 00000000 0001 03 1002 /run/bus/connected\n"
      "0000000000000000: 00000002 00000000 00010000 0005 01 1003 /run/seqpacket\n"
      "0000000000000000: 00000002 00000000 00000000 0002 01 1004 /run/dgram\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1005 @abstract\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1006\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1007 /tmp/with blank\n"
      "0000000000000000: 00000002 00000000 0001zz00 0001 01 1008 /bad/flags\n"
      "0000000000000000: 00000002\n"
      "garbage line /x\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 1009 /no/newline";
  std::vector<std::string> expected = {"/run/bus/KORVID_T0000001", "/tmp/with blank", "/no/newline"};
  EXPECT_EQ(ParseUnixListeners(table), expected);
  EXPECT_TRUE(ParseUnixListeners("").empty());
}

TEST(ReadUnixListeners, SeesAListenerOfThisProcessUntilItCloses) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vl-listen-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  std::string path = tmpl + "/sock";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  auto listed = [&] {
    auto listeners = ReadUnixListeners();
    EXPECT_TRUE(listeners.has_value());
    return listeners && std::count(listeners->begin(), listeners->end(), path) == 1;
  };
  EXPECT_FALSE(listed()) << "bound but not listening";
  ASSERT_EQ(listen(fd, 4), 0);
  EXPECT_TRUE(listed());
  close(fd);
  EXPECT_FALSE(listed()) << "the socket file stays, the listener is gone";
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vl
