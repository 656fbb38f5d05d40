// qv-service: the service's servers on this machine.
//
//   qv-service [--test] [--db FILE] [--ring-fifo FILE] [--login-lock SECONDS]
//              [--registrations-per-hour N] [--connections-per-address N]
//              [--requests-per-address N]
//       serve on 127.0.0.1 until SIGINT or SIGTERM; --test opens the test
//       control on port 8909; --login-lock: how long a client address is
//       locked out of an account, or out of all, after too many wrong
//       passwords (900 s); per client address: new accounts within an hour
//       (3), connections open at once on one server (64, at most half its
//       workers), requests per second over all servers (1000, bursts of
//       twice that); 0 lifts a limit
//   qv-service seed [--db FILE]
//       create the tables and replace all data with the demo data
//   qv-service migrate [--db FILE]
//       bring the database to this version's layout, then end
//   qv-service callee
//       print the demo callee's number and SIP password
//   qv-service mobile
//       print the SIP user and password of the stand-in for the trial demo
//       subscriber's mobile
//
// The database is $QV_RUN_DIR/veltophone.sqlite unless --db names one; the
// SIP domain is $QV_SIP_DOMAIN (127.0.0.1 by default). The demo phone's
// command FIFO defaults to $QV_RUN_DIR/callee.fifo.
//
// Every command opens the database the same way: files made owner-only,
// the folder closed to others, passwords of older versions hashed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "database.h"
#include "schema.h"
#include "seed.h"
#include "service.h"
#include "web/service_hosts.h"

namespace {

using namespace qv::service;

int Usage() {
  std::fprintf(stderr,
               "usage: qv-service [--test] [--db FILE] [--ring-fifo FILE] [--login-lock SECONDS]\n"
               "                  [--registrations-per-hour N] [--connections-per-address N]\n"
               "                  [--requests-per-address N]\n"
               "       qv-service seed [--db FILE]\n"
               "       qv-service migrate [--db FILE]\n"
               "       qv-service callee\n"
               "       qv-service mobile\n");
  return 2;
}

std::string RunDir() {
  const char* dir = std::getenv("QV_RUN_DIR");
  return dir && *dir ? std::string(dir) : std::string(".");
}

std::unique_ptr<Database> OpenDatabase(const std::string& path) {
  std::string error;
  // Files of older versions (and their journals) are closed to others
  // before anything is read from them.
  ProtectDatabaseFiles(path, &error);
  if (!error.empty()) std::fprintf(stderr, "%s", error.c_str());
  error.clear();
  auto db = Database::Open(path, &error);
  if (!db) {
    std::fprintf(stderr, "qv-service: cannot open %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  if (!CreateSchema(*db)) {
    std::fprintf(stderr, "qv-service: cannot create the tables in %s\n", path.c_str());
    return nullptr;
  }
  return db;
}

// A count given on the command line: digits only, at most six of them.
bool ParseCount(const std::string& text, int* value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoi(text);
  return true;
}

int Serve(ServiceConfig config) {
  // Every connection and every worker's database files take descriptors:
  // a flood of connections must meet the service's own limits, not the
  // system's default of 1024.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Signals are taken by sigwait below, never by a server thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto db = OpenDatabase(config.dbPath);
  if (!db) return 1;
  db.reset();
  Service service(config);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "qv-service: %s\n", error.c_str());
    return 1;
  }
  std::printf("qv-service: ready (database %s%s)\n", config.dbPath.c_str(),
              config.testControl ? ", test control on 127.0.0.1:8909" : "");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever the service creates (the database, its journals) is its own.
  umask(077);
  ServiceConfig config;
  config.dbPath = RunDir() + "/veltophone.sqlite";
  config.ringFifo = RunDir() + "/callee.fifo";
  config.sipDomain = qv::ServiceHost(qv::Service::SipDomain);
  config.siteHome = qv::ServiceBase(qv::Service::Site) + "/";
  std::string command;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--test") {
      config.testControl = true;
    } else if (arg == "--db" && i + 1 < argc) {
      config.dbPath = argv[++i];
    } else if (arg == "--ring-fifo" && i + 1 < argc) {
      config.ringFifo = argv[++i];
    } else if (arg == "--login-lock" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &config.loginLockSeconds) || config.loginLockSeconds < 1) return Usage();
    } else if (arg == "--registrations-per-hour" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &config.registrationsPerHour)) return Usage();
    } else if (arg == "--connections-per-address" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &config.addressLimits.connections)) return Usage();
    } else if (arg == "--requests-per-address" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &config.addressLimits.requestsPerSecond)) return Usage();
      config.addressLimits.burst = 2 * config.addressLimits.requestsPerSecond;
    } else if ((arg == "seed" || arg == "callee" || arg == "migrate" || arg == "mobile") && command.empty() &&
               i == 1) {
      command = arg;
    } else {
      return Usage();
    }
  }
  if (command == "callee") {
    std::printf("%s %s\n", std::string(kDemoCalleeNumber).c_str(), std::string(kDemoCalleePassword).c_str());
    return 0;
  }
  if (command == "migrate") return OpenDatabase(config.dbPath) ? 0 : 1;
  if (command == "mobile") {
    std::printf("%s %s\n", MobileAddress(kDemoMobileOwner).c_str(), std::string(kDemoMobilePassword).c_str());
    return 0;
  }
  if (command == "seed") {
    auto db = OpenDatabase(config.dbPath);
    if (!db) return 1;
    if (!SeedDemoData(*db, config)) {
      std::fprintf(stderr, "qv-service: seeding %s failed\n", config.dbPath.c_str());
      return 1;
    }
    std::printf("%s", DemoSummary().c_str());
    return 0;
  }
  return Serve(config);
}
