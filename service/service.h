// The service's HTTP servers on loopback, each on its own port, and the
// test control when asked for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "address_guard.h"
#include "context.h"
#include "database.h"
#include "login_guard.h"
#include "registration_limit.h"
#include "ringer.h"
#include "test_control.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qv::service {

class GuardedServer;

inline constexpr int kApiPort = 8899;
inline constexpr int kContactsPort = 8901;
inline constexpr int kPaymentPort = 8902;
inline constexpr int kUserCentrePort = 8903;
inline constexpr int kMobileSitePort = 8904;
inline constexpr int kPublicSitePort = 8905;
inline constexpr int kLookupPort = 8906;
inline constexpr int kTestControlPort = 8909;
// Workers of the account API at most (see WorkerPool).
inline constexpr size_t kApiWorkers = 256;

class Service {
 public:
  // Each worker opens its own connection to the database at config.dbPath.
  explicit Service(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds every port (all or nothing) and starts serving.
  bool Start(std::string* error);
  void Stop();

 private:
  struct Front {
    int port = 0;
    std::map<std::string, Route> routes;
    size_t threads = 8;  // at most this many workers
    int listenFd = -1;
    // Open connections per client address: at most half the workers.
    std::unique_ptr<ConnectionCounter> connections;
    std::unique_ptr<GuardedServer> server;
    std::thread thread;
  };

  void AddFront(int port, std::vector<Route> routes, size_t threads);
  void Handle(const Front& front, const httplib::Request& req, httplib::Response& res);
  Reply Answer(const Front& front, const httplib::Request& req);
  Reply Dispatch(const Front& front, const httplib::Request& req);
  Reply Control(const httplib::Request& req);
  void SetAddressLimits(AddressLimits limits);

  ServiceConfig config_;
  ConnectionPool pool_;
  LoginGuard guard_;
  RegistrationLimit registrations_;
  // Requests per client address over every server.
  RequestRate requestRate_;
  Ringer ringer_;
  std::unique_ptr<TestControl> control_;
  std::vector<std::unique_ptr<Front>> fronts_;
  std::unique_ptr<GuardedServer> controlServer_;
  int controlFd_ = -1;
  std::thread controlThread_;
};

}  // namespace qv::service
