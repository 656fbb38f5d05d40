// The yardstick of the phone's idle cost: what any phone of this kind must
// run, and nothing more. A liblinphone core registered at the SIP server and
// iterated every 23 ms on the window's thread, and one plain Qt window of the
// main window's size, title and colour, with its title as a line of text.
// Prints "registered" once the server has accepted the registration.
//
// With --calls it is also the floor of a phone with calls up: it plays
// PLAY_FILE into its calls (as the phone does under QV_SIP_USE_FILES), rings
// with RING_FILE, takes up to seven calls, and reads commands on stdin:
//   call NUMBER    calls NUMBER at its SIP server
//   hangup         ends every call
// and prints "state <State>" for each call state change.
//
//   bench_idle_floor NUMBER PASSWORD [DOMAIN] [--calls PLAY_FILE RING_FILE]
#include <linphone/core.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void OnRegistration(LinphoneCore*, LinphoneProxyConfig*, LinphoneRegistrationState state, const char*) {
  if (state == LinphoneRegistrationOk) {
    std::puts("registered");
    std::fflush(stdout);
  }
}

void OnCallState(LinphoneCore*, LinphoneCall*, LinphoneCallState state, const char*) {
  // "LinphoneCallStreamsRunning" is printed as the test phone prints it.
  std::string name = linphone_call_state_to_string(state);
  if (name.rfind("LinphoneCall", 0) == 0) name.erase(0, 12);
  std::printf("state %s\n", name.c_str());
  std::fflush(stdout);
}

void Command(LinphoneCore* core, const std::string& line) {
  if (line.rfind("call ", 0) == 0) {
    if (!linphone_core_invite(core, line.substr(5).c_str())) std::puts("error invite refused");
  } else if (line == "hangup") {
    linphone_core_terminate_all_calls(core);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_idle_floor NUMBER PASSWORD [DOMAIN]\n");
    return 2;
  }
  const std::string user = argv[1], password = argv[2];
  std::string domain = "127.0.0.1", playFile, ringFile;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--calls" && i + 2 < argc) {
      playFile = argv[++i];
      ringFile = argv[++i];
    } else {
      domain = argv[i];
    }
  }
  const bool calls = !playFile.empty();
  QApplication app(argc, argv);

  // The engine's folders, as the phone keeps them: a data folder that
  // exists and an empty plugin folder (no video plugins).
  std::string dir = (std::filesystem::temp_directory_path() / ("qv-idle-floor-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir + "/plugins");
  linphone_logging_service_set_log_level(linphone_logging_service_get(), LinphoneLogLevelFatal);
  LinphoneFactory* factory = linphone_factory_get();
  linphone_factory_set_data_dir(factory, (dir + "/").c_str());
  linphone_factory_set_config_dir(factory, (dir + "/").c_str());
  linphone_factory_set_msplugins_dir(factory, (dir + "/plugins").c_str());
  LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
  linphone_core_cbs_set_registration_state_changed(cbs, OnRegistration);
  if (calls) linphone_core_cbs_set_call_state_changed(cbs, OnCallState);
  LinphoneCore* core = linphone_factory_create_core_3(factory, nullptr, nullptr, nullptr);
  linphone_core_add_callbacks(core, cbs);
  linphone_core_cbs_unref(cbs);
  LinphoneTransports* transports = linphone_factory_create_transports(factory);
  linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
  linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_RANDOM);
  linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
  linphone_core_set_transports(core, transports);
  linphone_transports_unref(transports);
  linphone_core_enable_video_capture(core, FALSE);
  linphone_core_enable_video_display(core, FALSE);
  if (calls) {
    // What any phone with several lines needs: a port per call, room for
    // six outgoing and one incoming call, a ring, and the sound it sends.
    linphone_core_set_audio_port(core, -1);
    linphone_core_set_max_calls(core, 7);
    linphone_core_set_inc_timeout(core, 600);
    linphone_core_set_ring(core, ringFile.c_str());
    linphone_core_set_ringback(core, nullptr);
    linphone_core_set_use_files(core, TRUE);
    linphone_core_set_play_file(core, playFile.c_str());
  }
  linphone_core_start(core);
  linphone_core_set_network_reachable(core, TRUE);

  const std::string identity = "sip:" + user + "@" + domain + ":10090";
  LinphoneAuthInfo* auth =
      linphone_factory_create_auth_info(factory, user.c_str(), nullptr, password.c_str(), nullptr, domain.c_str(), nullptr);
  linphone_core_add_auth_info(core, auth);
  linphone_auth_info_unref(auth);
  LinphoneProxyConfig* config = linphone_core_create_proxy_config(core);
  LinphoneAddress* address = linphone_factory_create_address(factory, identity.c_str());
  linphone_proxy_config_set_identity_address(config, address);
  linphone_address_unref(address);
  linphone_proxy_config_set_server_addr(config, identity.c_str());
  linphone_proxy_config_set_expires(config, 3600);
  linphone_proxy_config_enable_register(config, TRUE);
  linphone_core_add_proxy_config(core, config);
  linphone_core_set_default_proxy_config(core, config);
  linphone_proxy_config_unref(config);

  std::string pending;
  QSocketNotifier input(0, QSocketNotifier::Read);
  input.setEnabled(calls);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[512];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      Command(core, pending.substr(0, end));
  });

  QTimer iterate;
  QObject::connect(&iterate, &QTimer::timeout, [core] { linphone_core_iterate(core); });
  iterate.start(23);

  QWidget window;
  window.setWindowTitle(QString::fromUtf8("Velto网络电话"));
  window.setWindowFlags(Qt::FramelessWindowHint);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x1f, 0x6f, 0xeb));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.resize(300, 550);
  // Every window of the phone shows Chinese text: the font and the shaping
  // it needs are part of the floor.
  QLabel title(QString::fromUtf8("Velto网络电话"), &window);
  title.setGeometry(10, 10, 200, 30);
  window.show();

  const int rc = app.exec();
  linphone_core_stop(core);
  linphone_core_unref(core);
  std::filesystem::remove_all(dir);
  return rc;
}
