#include "server_connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace qv {

namespace {

// The inodes of this process's sockets.
std::set<unsigned long> OwnSocketInodes() {
  std::set<unsigned long> inodes;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return inodes;
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  closedir(fds);
  return inodes;
}

// An address as the kernel prints it: each 32-bit word of it in host
// order, in hexadecimal, then ':' and the port.
std::string KernelText(const unsigned char* bytes, size_t length, int port) {
  std::string text;
  char hex[3];
  for (size_t word = 0; word < length; word += 4) {
    for (int i = 3; i >= 0; --i) {
      std::snprintf(hex, sizeof hex, "%02X", bytes[word + i]);
      text += hex;
    }
  }
  char portText[8];
  std::snprintf(portText, sizeof portText, ":%04X", port);
  return text + portText;
}

// The server's addresses as /proc/net/tcp writes them: the address bytes as
// stored in memory, in hexadecimal, then ':' and the port in hexadecimal.
std::vector<std::string> KernelAddresses(const std::string& host, int port) {
  std::vector<std::string> out;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (a->ai_family == AF_INET) {
      bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
      length = 4;
      // The engine may reach an IPv4 server from an IPv6 socket: the kernel
      // then lists the server as ::ffff:a.b.c.d in its IPv6 table.
      std::memcpy(mapped + 12, bytes, 4);
      out.push_back(KernelText(mapped, 16, port));
    } else if (a->ai_family == AF_INET6) {
      bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
      length = 16;
    } else {
      continue;
    }
    out.push_back(KernelText(bytes, length, port));
  }
  freeaddrinfo(found);
  return out;
}

}  // namespace

ServerConnection ConnectionToServer(const std::string& host, int port) {
  const std::vector<std::string> server = KernelAddresses(host, port);
  if (server.empty()) return ServerConnection::kNone;
  const std::set<unsigned long> own = OwnSocketInodes();
  ServerConnection best = ServerConnection::kNone;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      if (own.count(inode) == 0) continue;
      bool toServer = false;
      for (const std::string& address : server) toServer = toServer || remote == address;
      if (!toServer) continue;
      // 01 established; 08 close-wait: the server's FIN came, the engine
      // still holds its end.
      if (state == "01") return ServerConnection::kOpen;
      if (state == "08" || state == "07") best = ServerConnection::kClosedByPeer;
    }
  }
  return best;
}

}  // namespace qv
