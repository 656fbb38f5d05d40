// Whether this process holds an open TCP connection to the SIP server. The
// engine listens on no port: that connection is the only way calls reach
// it, and a server that restarts (and forgets every registration) closes
// it. The kernel's socket table says so at once, without a request on the
// network.
#pragma once

#include <string>

namespace qv {

enum class ServerConnection {
  kNone,         // no connection to the server at all
  kOpen,         // an established connection
  kClosedByPeer  // the server closed it (or reset it) and the engine has not yet let go
};

// The state of this process's TCP connections to `host` (a numeric IPv4 or
// IPv6 address or a name) on `port`; the best one when there are several.
ServerConnection ConnectionToServer(const std::string& host, int port);

}  // namespace qv
