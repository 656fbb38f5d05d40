// The yardsticks of the start-up and login figures: the smallest Qt window
// of the same size and colour, started the same way as the phone.
//
//   bench_minimal_qt_window                  one window titled 登录
//   bench_minimal_qt_window --login PORT PATH
//       a click in it sends one GET of PATH to 127.0.0.1:PORT (the login
//       request the phone sends), then shows a second plain window titled
//       Velto网络电话: what any login window must do after the click
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace {

// The window's title is also shown inside it: every window of the phone
// shows Chinese text, and the font and the shaping it needs are part of the
// floor.
void Paint(QWidget& window, const char* title) {
  window.setWindowTitle(QString::fromUtf8(title));
  auto* text = new QLabel(QString::fromUtf8(title), &window);
  text->setGeometry(10, 10, 200, 30);
  window.setWindowFlags(Qt::FramelessWindowHint);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x1f, 0x6f, 0xeb));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.resize(300, 550);
}

// One request and its whole reply, on the window's thread: the cheapest a
// login can be.
void Get(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    }
  }
  close(fd);
}

class LoginWindow : public QWidget {
 public:
  LoginWindow(int port, std::string path) : port_(port), path_(std::move(path)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (port_ == 0 || main_.isVisible()) return;
    Get(port_, path_);
    Paint(main_, "Velto网络电话");
    main_.show();
  }

 private:
  int port_;
  std::string path_;
  QWidget main_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool login = argc > 3 && std::string(argv[1]) == "--login";
  LoginWindow window(login ? std::atoi(argv[2]) : 0, login ? argv[3] : "");
  Paint(window, "登录");
  window.show();
  return app.exec();
}
