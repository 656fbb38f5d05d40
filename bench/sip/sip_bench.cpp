// Figures of the SIP engine adapter (see CMakeLists.txt). Uses the running
// kamailio of scripts/kamailio, or starts one in run-data/bench-sip.
#include "sip/sip.h"
#include "bench/common/bench_kamailio.h"
#include "bench/common/measure.h"
#include "sip_test_support.h"
#include "storage/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using qvbench::CpuSeconds;
using qvbench::Ms;
using qvbench::RssMb;
using qvbench::WaitFast;

// Takes the values by copy and sorts that copy; the median is element size/2, so for ten samples
// it is the sixth smallest.
void Print(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%-36s no samples\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%-36s median %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n", what, values[values.size() / 2],
              values.front(), values.back(), values.size());
}

// Each search restarts one character past the previous match, so overlapping matches count: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// kamailio's count of the requests it received, or -1.
static long ServerRequests() {
  // No run directory, a failed pipe or no "rcv_requests = " line all give -1; if several lines
  // match, the last one wins.
  const std::string run = qvtest::SipServer::RunDir();
  if (run.empty()) return -1;
  const std::string command = "kamcmd -s unix:" + run + "/kamailio_ctl stats.get_statistics rcv_requests 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[256];
  long count = -1;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // The number is read just past the 15-character label.
    if (const char* equals = std::strstr(line, "rcv_requests = ")) count = std::atol(equals + 15);
  }
  pclose(pipe);
  return count;
}

int main(int argc, char** argv) {
  int idleSeconds = 15;
  // Later flags override earlier ones; an unknown flag, or --idle-seconds as the last argument,
  // ends with usage and exit code 2.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--full")) idleSeconds = 60;
    else if (!std::strcmp(argv[i], "--idle-seconds") && i + 1 < argc) idleSeconds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_sip [--idle-seconds N | --full]\n");
      return 2;
    }
  }

  // Without a running server no figure can be taken, so the run stops before the engine starts.
  qvbench::BenchKamailio kamailio("bench-sip");
  if (!kamailio.ok()) {
    std::fprintf(stderr, "bench_sip: kamailio did not start\n");
    return 1;
  }

  int rc = 0;
  {
    // Set before StartSipEngine and removed only after ShutdownSipEngine, so it covers the
    // engine's whole life.
    setenv("QV_SIP_USE_FILES", QV_BENCH_WAV, 1);
    qvtest::TempHome home;
    // Read before the engine starts, so the final print can show what the engine added.
    double rssBefore = RssMb();
    if (qv::StartSipEngine() != 0) {
      std::fprintf(stderr, "bench_sip: the engine did not start\n");
      return 1;
    }
    std::string me = qvtest::UniqueNumber();
    qvtest::SipServer::AddSubscriber(me, "bench-pass");

    // Registration: from RegisterSipAccount to the engine's registered state.
    std::vector<double> registration;
    // Each round but the last removes the account, so the tenth registration stays for the calls
    // and the idle phase; a timed-out wait ends the loop with fewer samples.
    for (int i = 0; i < 10; ++i) {
      auto start = Clock::now();
      qv::RegisterSipAccount(qv::Widen(me), u"bench-pass", true);
      Clock::time_point done;
      if (!WaitFast([] { return qv::SipAccountRegistered(); }, done)) break;
      registration.push_back(Ms(done - start));
      if (i < 9) qv::RemoveSipAccount();
    }

    std::string farNumber = qvtest::UniqueNumber();
    qvtest::SipServer::AddSubscriber(farNumber, "far-end");
    // The far end is a separate test phone with its own subscriber, and no call is placed until it
    // reports being registered.
    qvtest::TestPhoneProcess far(farNumber, "far-end");
    far.WaitFor("registered");

    std::vector<double> farRinging, ringing, connected;
    for (int i = 0; i < 10; ++i) {
      // Ringing: the far end lets it ring, then hangs up. The far end rings
      // when its engine reports the incoming call; the local 180 comes later.
      far.Send("ring");
      // The transcript holds every earlier round's lines too, so only a count above this one marks
      // this invite.
      const size_t before = Count(far.Transcript(), "state IncomingReceived");
      auto start = Clock::now();
      // A failed invite ends the loop, and the figures keep only the rounds before it.
      if (!qv::InviteOnLine(0, qv::Widen(farNumber))) break;
      Clock::time_point t;
      if (WaitFast([&] { return Count(far.Transcript(), "state IncomingReceived") > before; }, t))
        farRinging.push_back(Ms(t - start));
      if (WaitFast([] { return qv::LineState(0) == qv::CallState::kRinging; }, t)) ringing.push_back(Ms(t - start));
      far.Send("decline busy");
      qvtest::WaitUntil([] { return !qv::LineHasCall(0); });
      // Connected: the far end answers at once.
      far.Send("autoanswer 0");
      start = Clock::now();
      if (!qv::InviteOnLine(0, qv::Widen(farNumber))) break;
      if (WaitFast([] { return qv::LineState(0) == qv::CallState::kAnswered; }, t)) connected.push_back(Ms(t - start));
      far.Send("hangup");
      qvtest::WaitUntil([] { return !qv::LineHasCall(0); });
    }

    // Idle: a registered engine, no call.
    std::this_thread::sleep_for(1s);
    const long requests0 = ServerRequests();
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    // The real elapsed time is used rather than idleSeconds; e.g. 0.3 s of CPU over 15 s gives 2 %
    // of one core.
    const double idleSpan = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = (CpuSeconds() - cpu0) / idleSpan * 100.0;
    // When either count is -1, or the second is below the first, the requests-per-minute line is
    // left out; 5 requests over 15 s would print 20 per minute.
    const long requests1 = ServerRequests();
    double rss = RssMb();

    std::printf("SIP engine (liblinphone, 23 ms iteration), kamailio on 127.0.0.1:10090 (the phone over TCP)\n");
    Print("registration (digest, TCP)", registration);
    Print("invite -> far-end ringing", farRinging);
    Print("invite -> line state ringing", ringing);
    Print("invite -> connected", connected);
    std::printf("%-36s %.2f %% of one core over %d s\n", "idle registered engine CPU", cpu, idleSeconds);
    // Every request the server received meanwhile, from this phone and the
    // idle test phones beside it (which send nothing between refreshes).
    if (requests0 >= 0 && requests1 >= requests0)
      std::printf("%-36s %.1f requests per minute over %d s\n", "server load of the idle phone",
                  (requests1 - requests0) * 60.0 / idleSpan, idleSeconds);
    std::printf("%-36s %.1f MB (process before start: %.1f MB)\n", "resident memory", rss, rssBefore);
    // Any empty series makes the exit code 1, but only after every figure is printed and the
    // engine is shut down.
    if (registration.empty() || farRinging.empty() || ringing.empty() || connected.empty()) rc = 1;
    qv::ShutdownSipEngine();
    unsetenv("QV_SIP_USE_FILES");
  }
  return rc;
}
