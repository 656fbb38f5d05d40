#include "service.h"

#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "database.h"
#include "guarded_server.h"
#include "html.h"
#include "seed.h"
#include "worker_pool.h"

namespace qv::service {
namespace {

constexpr int kMaxDelayMs = 120000;
constexpr size_t kMaxScriptedBytes = 64u << 20;
// The HTTP layer listens with a queue of 5: under a burst of clients the
// rest would be dropped and retried seconds later.
constexpr int kListenBacklog = 1024;
// A connection gets this long to begin its first request and each next
// one; once begun, a request has its total to arrive whole (request line,
// headers, body) and its reply the same to be taken, however the bytes
// trickle. The phone sends a few hundred bytes and waits 10 s in all.
constexpr int kIdleSeconds = 5;
constexpr ConnectionTimes kConnectionTimes{std::chrono::seconds(kIdleSeconds), std::chrono::seconds(10),
                                           std::chrono::seconds(10)};
constexpr size_t kMaxBodyBytes = 64u << 10;

void Configure(httplib::Server& server, size_t threads, int* listenFd) {
  server.new_task_queue = [threads] { return new WorkerPool(threads); };
  // Address reuse for quick restarts, but never port sharing: a second
  // service on the same ports must fail to start, not split the traffic.
  // The socket is the listening one; it is kept to widen its queue.
  server.set_socket_options([listenFd](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listenFd = sock;
  });
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(kIdleSeconds);
  server.set_keep_alive_max_count(20);
  server.set_payload_max_length(kMaxBodyBytes);
  // A page for the errors the HTTP layer finds itself (unknown method, a
  // request line too long); replies that have a body keep it.
  httplib::Server::HandlerWithResponse errorPage = [](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.content_length_ > 0) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(res.status == 404 ? NotFoundPage()
                                      : Page("请求错误", "<h1>" + std::to_string(res.status) +
                                                           " 请求错误</h1><p>服务器无法处理该请求。</p>"),
                    "text/html; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(errorPage);
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(Page("服务器错误", "<h1>500 服务器错误</h1>"), "text/html; charset=utf-8");
  });
}

void Send(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  if (reply.cutOff) {
    // Announce a body, then fail to provide it: the status line and the
    // headers go out and the connection closes.
    res.set_content_provider(
        reply.body.size() + 1, reply.contentType,
        [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  res.set_content(reply.body, reply.contentType);
}

size_t SizeParam(const Query& q, const std::string& key) {
  std::string text = q.Get(key);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::min<size_t>(std::stoul(text), kMaxScriptedBytes);
}

LoginGuardPolicy GuardPolicy(int lockSeconds) {
  LoginGuardPolicy policy;
  policy.lock = policy.window = std::chrono::seconds(std::max(1, lockSeconds));
  return policy;
}

// A front with few workers lets one address hold half of them; without a
// limit (0), all of them.
int ConnectionLimit(const AddressLimits& limits, size_t threads) {
  const int workers = static_cast<int>(threads);
  if (limits.connections <= 0) return workers;
  return std::max(1, std::min(limits.connections, workers / 2));
}

// A bound socket listens again with a longer queue.
bool WidenBacklog(int fd) { return fd >= 0 && listen(fd, kListenBacklog) == 0; }

}  // namespace

Service::Service(ServiceConfig config)
    : config_(std::move(config)),
      pool_(config_.dbPath),
      guard_(GuardPolicy(config_.loginLockSeconds)),
      registrations_(config_.registrationsPerHour),
      requestRate_(config_.addressLimits),
      ringer_(config_.ringFifo) {
  if (config_.testControl) control_ = std::make_unique<TestControl>();
  // Workers at most: each connection held open keeps one.
  AddFront(kApiPort, AccountApiRoutes(), kApiWorkers);
  AddFront(kContactsPort, ContactsRoutes(), 64);
  AddFront(kPaymentPort, PaymentRoutes(), 32);
  AddFront(kUserCentrePort, UserCentreRoutes(), 32);
  AddFront(kMobileSitePort, MobileSiteRoutes(), 32);
  AddFront(kPublicSitePort, PublicSiteRoutes(), 32);
  AddFront(kLookupPort, LookupRoutes(), 64);
}

Service::~Service() { Stop(); }

void Service::AddFront(int port, std::vector<qv::service::Route> routes, size_t threads) {
  auto front = std::make_unique<Front>();
  front->port = port;
  front->threads = threads;
  front->connections = std::make_unique<ConnectionCounter>(ConnectionLimit(config_.addressLimits, threads));
  for (auto& route : routes) {
    std::string path = route.path;
    front->routes.emplace(path, std::move(route));
  }
  fronts_.push_back(std::move(front));
}

bool Service::Start(std::string* error) {
  for (auto& front : fronts_) {
    front->server = std::make_unique<GuardedServer>(kConnectionTimes, front->connections.get(), &requestRate_);
    Configure(*front->server, front->threads, &front->listenFd);
    const Front* f = front.get();
    front->server->Get(".*", [this, f](const httplib::Request& req, httplib::Response& res) {
      Handle(*f, req, res);
    });
    if (!front->server->bind_to_port(config_.bindHost, front->port) || !WidenBacklog(front->listenFd)) {
      *error = "cannot listen on " + config_.bindHost + ":" + std::to_string(front->port);
      Stop();
      return false;
    }
  }
  if (control_) {
    // The test control has no limits: tests use it while they flood.
    controlServer_ = std::make_unique<GuardedServer>(kConnectionTimes, nullptr, nullptr);
    Configure(*controlServer_, 16, &controlFd_);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Send(Control(req), res); };
    controlServer_->Get("/control/.*", handler);
    controlServer_->Post("/control/.*", handler);
    if (!controlServer_->bind_to_port(config_.bindHost, kTestControlPort)) {
      *error = "cannot listen on " + config_.bindHost + ":" + std::to_string(kTestControlPort);
      Stop();
      return false;
    }
    controlThread_ = std::thread([this] { controlServer_->listen_after_bind(); });
  }
  for (auto& front : fronts_) {
    httplib::Server* server = front->server.get();
    front->thread = std::thread([server] { server->listen_after_bind(); });
  }
  // Serving once this returns, so that Stop() always finds running servers.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto running = [this] {
    for (auto& front : fronts_) {
      if (!front->server->is_running()) return false;
    }
    return !controlServer_ || controlServer_->is_running();
  };
  while (!running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Service::Stop() {
  // Slowed password answers end their wait; the workers can be joined.
  guard_.Stop();
  for (auto& front : fronts_) {
    if (front->server) front->server->Stop();
  }
  if (controlServer_) controlServer_->Stop();
  for (auto& front : fronts_) {
    if (front->thread.joinable()) front->thread.join();
    front->server.reset();
  }
  if (controlThread_.joinable()) controlThread_.join();
  controlServer_.reset();
}

void Service::SetAddressLimits(AddressLimits limits) {
  requestRate_.Reset(limits);
  for (auto& front : fronts_) front->connections->SetLimit(ConnectionLimit(limits, front->threads));
}

void Service::Handle(const Front& front, const httplib::Request& req, httplib::Response& res) {
  Reply reply;
  try {
    reply = Answer(front, req);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv-service: %s failed: %s\n", req.path.c_str(), e.what());
    reply = HtmlReply(Page("服务器错误", "<h1>500 服务器错误</h1>"), 500);
  }
  Send(reply, res);
}

Reply Service::Answer(const Front& front, const httplib::Request& req) {
  std::optional<ScriptedReply> script;
  if (control_) {
    control_->Record(front.port, req.method, req.target, req.path);
    script = control_->TakeScript(front.port, req.path);
  }
  if (!script) return Dispatch(front, req);
  if (script->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script->delayMs));
  if (script->body || script->garbageBytes > 0) return ScriptedBody(*script, nullptr);
  Reply real = Dispatch(front, req);
  return ScriptedBody(*script, &real);
}

Reply Service::Dispatch(const Front& front, const httplib::Request& req) {
  auto it = front.routes.find(req.path);
  if (it == front.routes.end()) return HtmlReply(NotFoundPage(), 404);
  Params params = ParseQuery(req.target);
  Query query(params);
  if (!query.Acceptable()) return it->second.refusal;
  Database* db = pool_.ForThisThread();
  if (!db) return HtmlReply(Page("服务器错误", "<h1>500 服务器错误</h1>"), 500);
  Context context{*db, config_, ringer_, guard_, registrations_, req.remote_addr};
  return it->second.handler(context, query);
}

// The test control. Every command answers "OK" or a JSON text:
//   /control/script?path=P[&port=N][&result=R|&body=B|&garbage=N][&size=N]
//                  [&status=S][&delay_ms=MS][&close=1][&times=N]
//   /control/scripts/clear
//   /control/requests[?path=P][&after=SEQ]      the requests received, JSON
//   /control/requests/clear
//   /control/rings                               the subscribers rung, JSON
//   /control/notice?enabled=0|1[&addr=URL]       the update notice
//   /control/login_lock?seconds=N[&account_failures=N][&address_failures=N]
//                      [&slow_after=N][&delay_ms=MS][&max_delay_ms=MS]
//                                                the locks and delays after
//                                                wrong passwords; counts
//                                                cleared
//   /control/registrations?per_hour=N            new accounts per address
//                                                (0: any); counts cleared
//   /control/address_limits?[connections=N][&rate=N][&burst=N]
//                                                what one address may take
//   /control/reset                               back to the demo data
//   /control/health
Reply Service::Control(const httplib::Request& req) {
  // Commands come as a query or as a form body.
  Params params = ParseQuery(req.target);
  for (const auto& [key, value] : req.params) {
    if (!params.count(key)) params.emplace(key, value);
  }
  Query q(params);
  const std::string& path = req.path;
  if (path == "/control/health") return TextReply("OK");
  if (path == "/control/script") {
    ScriptedReply s;
    s.path = q.Get("path");
    if (s.path.empty() || s.path[0] != '/') return TextReply("path missing");
    s.port = static_cast<int>(SizeParam(q, "port"));
    if (q.Has("result")) s.body = JsonReply({{"result", q.Get("result")}}).body;
    if (q.Has("body")) s.body = q.Get("body");
    s.garbageBytes = SizeParam(q, "garbage");
    s.padTo = SizeParam(q, "size");
    if (q.Has("status")) s.status = static_cast<int>(std::clamp<size_t>(SizeParam(q, "status"), 100, 599));
    s.delayMs = static_cast<int>(std::min<size_t>(SizeParam(q, "delay_ms"), kMaxDelayMs));
    s.cutOff = q.Get("close") == "1";
    if (q.Has("times")) s.times = static_cast<int>(std::max<size_t>(SizeParam(q, "times"), 1));
    control_->AddScript(std::move(s));
    return TextReply("OK");
  }
  if (path == "/control/scripts/clear") {
    control_->ClearScripts();
    return TextReply("OK");
  }
  if (path == "/control/requests") {
    long long after = static_cast<long long>(SizeParam(q, "after"));
    Reply reply = TextReply(RequestsJson(control_->Requests(after, q.Get("path"))));
    reply.contentType = "application/json; charset=utf-8";
    return reply;
  }
  if (path == "/control/requests/clear") {
    control_->ClearRequests();
    return TextReply("OK");
  }
  if (path == "/control/rings") {
    std::string out = "[";
    for (const RingRecord& r : ringer_.Records()) {
      if (out.size() > 1) out += ",";
      out += "{\"subscriber\":\"" + JsonEscape(r.subscriber) + "\",\"called\":\"" + JsonEscape(r.called) +
             "\",\"delivered\":" + (r.delivered ? "true" : "false") + "}";
    }
    Reply reply = TextReply(out + "]");
    reply.contentType = "application/json; charset=utf-8";
    return reply;
  }
  if (path == "/control/login_lock") {
    LoginGuardPolicy policy = GuardPolicy(static_cast<int>(SizeParam(q, "seconds")));
    auto count = [&q](const char* key, int* value) {
      if (q.Has(key)) *value = std::max<int>(1, static_cast<int>(SizeParam(q, key)));
    };
    auto millis = [&q](const char* key, std::chrono::milliseconds* value) {
      if (q.Has(key)) *value = std::chrono::milliseconds(SizeParam(q, key));
    };
    count("account_failures", &policy.pairFailures);
    count("address_failures", &policy.addressFailures);
    count("slow_after", &policy.slowAfter);
    millis("delay_ms", &policy.firstDelay);
    millis("max_delay_ms", &policy.maxDelay);
    guard_.Reset(policy);
    return TextReply("OK");
  }
  if (path == "/control/registrations") {
    registrations_.Reset(static_cast<int>(SizeParam(q, "per_hour")));
    return TextReply("OK");
  }
  if (path == "/control/address_limits") {
    AddressLimits limits = config_.addressLimits;
    if (q.Has("connections")) limits.connections = static_cast<int>(SizeParam(q, "connections"));
    if (q.Has("rate")) limits.requestsPerSecond = static_cast<int>(SizeParam(q, "rate"));
    if (q.Has("burst")) limits.burst = static_cast<int>(SizeParam(q, "burst"));
    SetAddressLimits(limits);
    return TextReply("OK");
  }
  Database* db = pool_.ForThisThread();
  if (!db) return TextReply("database error");
  if (path == "/control/notice") {
    auto lock = db->Lock();
    Statement st(*db,
                 "UPDATE notices SET enabled = ?1, update_addr = coalesce(?2, update_addr) WHERE sc = ?3");
    st.Bind(1, static_cast<long long>(q.Get("enabled") == "1"));
    if (q.Has("addr")) st.Bind(2, q.Get("addr"));
    else st.BindNull(2);
    st.Bind(3, kClientBuild);
    return TextReply(st.Run() ? "OK" : "database error");
  }
  if (path == "/control/reset") {
    control_->ClearScripts();
    control_->ClearRequests();
    ringer_.Clear();
    guard_.Reset(GuardPolicy(config_.loginLockSeconds));
    registrations_.Reset(config_.registrationsPerHour);
    SetAddressLimits(config_.addressLimits);
    auto lock = db->Lock();
    return TextReply(SeedDemoData(*db, config_) ? "OK" : "database error");
  }
  Reply reply = TextReply("unknown control command");
  reply.status = 404;
  return reply;
}

}  // namespace qv::service
