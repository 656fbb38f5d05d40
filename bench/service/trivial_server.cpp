// The yardstick of bench/service/wrk.sh: cpp-httplib with nothing behind
// it. Same worker count, listen queue, time-outs and keep-alive rules as
// the service's account API, and one fixed login reply for every path, so
// the difference in figures is what the service does per request.
//
//   bench_trivial_httplib PORT THREADS
#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT THREADS\n", argv[0]);
    return 2;
  }
  int port = std::atoi(argv[1]);
  size_t threads = static_cast<size_t>(std::atoi(argv[2]));
  httplib::Server server;
  int listenFd = -1;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_socket_options([&listenFd](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd = sock;
  });
  server.set_tcp_nodelay(true);
  server.set_read_timeout(5);
  server.set_keep_alive_timeout(5);
  server.set_write_timeout(10);
  server.set_keep_alive_max_count(20);
  server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"result\":\"0\",\"uid\":\"10001\"}", "application/json; charset=utf-8");
  });
  if (!server.bind_to_port("127.0.0.1", port) || listen(listenFd, 1024) != 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  server.listen_after_bind();
  return 0;
}
