// What the window tests share: pushes sent from a chosen local address, the message boxes
// and log lines of a run, and the connect dialog filled in and confirmed with Enter.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QStringList>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Mutex.h"
#include "console/MainWindow.h"
#include "console/MessageBox.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "console/core/ConsoleLog.h"
#include "tests/support/InstallRoot.h"

namespace vl::console::test {

// The background of a busy line's cells.
inline const QColor kBusyRow(170, 235, 170);

// Sends push bytes to the console's port from a chosen local address; returns what came
// back before the console closed (the acknowledgement, if any).
inline std::string PushFrom(const char* source, std::uint16_t port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    while (recv(fd, &c, 1, 0) == 1) answer += c;
  }
  close(fd);
  return answer;
}

// Catches the message boxes and the console log while it lives.
class WindowOutput {
 public:
  WindowOutput() {
    SetMessageHook([this](const QString& text) { messages << text; });
    SetLogSink([this](const std::string& line) {
      MutexLock lock(mutex_);
      log_.push_back(line);
    });
  }
  ~WindowOutput() {
    SetLogSink({});
    SetMessageHook({});
  }
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  bool Logged(std::string_view text) {
    MutexLock lock(mutex_);
    for (const auto& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  QStringList messages;  // main thread only

 private:
  Mutex mutex_;
  std::vector<std::string> log_ GUARDED_BY(mutex_);
};

// Waits until every request the window started has reported back and its outcome is
// applied (they run off the window's thread); false when one is still out after 30 s.
inline bool RequestsDone(MainWindow& window) {
  return QTest::qWaitFor([&] { return window.Requests()->Running() == 0; }, 30000);
}

// Fills the connect dialog, presses Enter in the named edit ("Edit1" user, "Edit2"
// password, "Edit3" server) and waits for the login's outcome.
inline void LogIn(MainWindow& window, const QString& user, const QString& password, const QString& host,
                  const char* enterIn = "Edit2") {
  window.Dialog()->findChild<QLineEdit*>("Edit1")->setText(user);
  window.Dialog()->findChild<QLineEdit*>("Edit2")->setText(password);
  window.Dialog()->findChild<QLineEdit*>("Edit3")->setText(host);
  QTest::keyClick(window.Dialog()->findChild<QLineEdit*>(enterIn), Qt::Key_Return);
  RequestsDone(window);
}

// Starts the install root's real VLHttp on two free loopback ports, exported for the console
// of this process, and waits until it listens; its request port, or 0 when it never did.
inline std::uint16_t StartServer(vl::test::InstallRoot& root, vl::ProcessHandle& server) {
  std::uint16_t port = 0, pushPort = 0;
  {
    vl::TcpListener a, b;
    a.Listen("127.0.0.1", 0);
    b.Listen("127.0.0.1", 0);
    port = a.Port();
    pushPort = b.Port();
  }
  qputenv("VOCALON_SERVER_PORT", QByteArray::number(port));
  qputenv("VOCALON_PUSH_PORT", QByteArray::number(pushPort));
  qputenv("VOCALON_SERVER_ADDRESS", "127.0.0.1");
  qputenv("VOCALON_SERVICE_BACKEND", "supervisor");
  qputenv("VOCALON_SERVICE_DIR", QByteArray((root.Path() / "run").c_str()));
  server = vl::SpawnProcess(root.InstallProgram("VLHttp", "VLHttpServer"));
  if (!server.Valid()) return 0;
  for (int i = 0; i < 500; ++i) {
    vl::TcpStream probe;
    if (!probe.Connect("127.0.0.1", port, std::chrono::milliseconds(100))) return port;
    QTest::qWait(20);
  }
  return 0;
}

}  // namespace vl::console::test
