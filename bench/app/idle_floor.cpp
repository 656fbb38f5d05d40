// The yardstick of the phone's idle cost: what any phone of this kind must
// run, and nothing more. A liblinphone core registered at the SIP server and
// iterated every 23 ms on the window's thread, and one plain Qt window of the
// main window's size, title and colour, with its title as a line of text.
// Prints "registered" once the server has accepted the registration.
//
//   bench_idle_floor NUMBER PASSWORD [DOMAIN]
#include <linphone/core.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_idle_floor NUMBER PASSWORD [DOMAIN]\n");
    return 2;
  }
  const std::string user = argv[1], password = argv[2], domain = argc > 3 ? argv[3] : "127.0.0.1";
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
