/*
 * Wraps a liblinphone core as a phone that runs from text commands and reports on stdout. Start
 * makes a private temp directory for the engine's data, config and default tone, configures the
 * core and registers. The owner must then call Iterate repeatedly: the engine's callbacks fire
 * inside it and are routed through the core's user data to this object. Work they cannot do on the
 * spot runs after the engine step: ending calls queued in toEnd_, and timed answers and hang-ups.
 * Callback pairs live in bridges_, each holding its own call references until one leg ends.
 */
#include "test_phone.h"

#include "tone.h"

#include <linphone/factory.h>
#include <linphone/logging.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// Gives the text printed after "state" for each call state; any value not listed prints as
// "Unknown".
const char* StateName(LinphoneCallState state) {
  switch (state) {
    case LinphoneCallStateIdle: return "Idle";
    case LinphoneCallStateIncomingReceived: return "IncomingReceived";
    case LinphoneCallStatePushIncomingReceived: return "PushIncomingReceived";
    case LinphoneCallStateOutgoingInit: return "OutgoingInit";
    case LinphoneCallStateOutgoingProgress: return "OutgoingProgress";
    case LinphoneCallStateOutgoingRinging: return "OutgoingRinging";
    case LinphoneCallStateOutgoingEarlyMedia: return "OutgoingEarlyMedia";
    case LinphoneCallStateConnected: return "Connected";
    case LinphoneCallStateStreamsRunning: return "StreamsRunning";
    case LinphoneCallStatePausing: return "Pausing";
    case LinphoneCallStatePaused: return "Paused";
    case LinphoneCallStateResuming: return "Resuming";
    case LinphoneCallStateReferred: return "Referred";
    case LinphoneCallStateError: return "Error";
    case LinphoneCallStateEnd: return "End";
    case LinphoneCallStatePausedByRemote: return "PausedByRemote";
    case LinphoneCallStateUpdatedByRemote: return "UpdatedByRemote";
    case LinphoneCallStateIncomingEarlyMedia: return "IncomingEarlyMedia";
    case LinphoneCallStateUpdating: return "Updating";
    case LinphoneCallStateReleased: return "Released";
    case LinphoneCallStateEarlyUpdatedByRemote: return "EarlyUpdatedByRemote";
    case LinphoneCallStateEarlyUpdating: return "EarlyUpdating";
  }
  return "Unknown";
}

// The one table of reason words, built on first use: Decline looks names up in it and ReasonName
// searches it backwards.
const std::map<std::string, LinphoneReason>& Reasons() {
  static const std::map<std::string, LinphoneReason> reasons = {
      {"busy", LinphoneReasonBusy},
      {"declined", LinphoneReasonDeclined},
      {"notfound", LinphoneReasonNotFound},
      {"unavailable", LinphoneReasonTemporarilyUnavailable},
      {"notanswered", LinphoneReasonNotAnswered},
  };
  return reasons;
}

// For example, LinphoneReasonBusy prints as "busy"; reasons outside the table print as their
// numeric value, and LinphoneReasonNone as "none".
std::string ReasonName(LinphoneReason reason) {
  for (const auto& [name, value] : Reasons())
    if (value == reason) return name;
  return reason == LinphoneReasonNone ? "none" : std::to_string(static_cast<int>(reason));
}

// The static callbacks get only the core; Start stores this object as the core's user data, so
// this recovers it.
TestPhone* PhoneOf(LinphoneCore* core) {
  return static_cast<TestPhone*>(linphone_core_get_user_data(core));
}

}  // namespace

TestPhone::TestPhone(TestPhoneOptions options) : options_(std::move(options)) {}

// The core is stopped before its last reference goes. The temp directory goes last, with the tone
// and engine files in it; removal errors are ignored through ec.
TestPhone::~TestPhone() {
  if (core_) {
    linphone_core_stop(core_);
    linphone_core_unref(core_);
  }
  if (!dataDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
}

bool TestPhone::Start() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the real path. An
  // unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-testphone.XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  dataDir_ = pattern;
  std::filesystem::create_directory(dataDir_ + "/plugins");

  if (options_.playFile.empty()) {
    // The default 440 Hz tone is written inside the temp directory, so it is removed with it.
    options_.playFile = dataDir_ + "/tone.wav";
    if (!WriteToneWav(options_.playFile, 440, 2)) return false;
  }

  if (!std::getenv("QV_TESTPHONE_DEBUG"))
    linphone_logging_service_set_log_level(linphone_logging_service_get(), LinphoneLogLevelFatal);
  LinphoneFactory* factory = linphone_factory_get();
  std::string dir = dataDir_ + "/";
  // Data and config both point into this run's own directory, so nothing persists after the
  // destructor.
  linphone_factory_set_data_dir(factory, dir.c_str());
  linphone_factory_set_config_dir(factory, dir.c_str());
  linphone_factory_set_msplugins_dir(factory, (dataDir_ + "/plugins").c_str());

  LinphoneCoreCbs* cbs = linphone_factory_create_core_cbs(factory);
  linphone_core_cbs_set_call_state_changed(cbs, &TestPhone::OnCallState);
  linphone_core_cbs_set_registration_state_changed(cbs, &TestPhone::OnRegistration);
  linphone_core_cbs_set_dtmf_received(cbs, &TestPhone::OnDtmf);
  // If the core cannot be made, nothing else holds cbs, so it is released here.
  core_ = linphone_factory_create_core_3(factory, nullptr, nullptr, nullptr);
  if (!core_) {
    linphone_core_cbs_unref(cbs);
    return false;
  }
  linphone_core_set_user_data(core_, this);
  // The core keeps its own reference to cbs, so this one can be dropped.
  linphone_core_add_callbacks(core_, cbs);
  linphone_core_cbs_unref(cbs);

  LinphoneTransports* transports = linphone_factory_create_transports(factory);
  // Random local UDP and TCP ports avoid clashes between several phones; TLS is off.
  linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_RANDOM);
  linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_RANDOM);
  linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_DISABLED);
  linphone_core_set_transports(core_, transports);
  linphone_transports_unref(transports);
  // -1 lets the engine pick the audio port.
  linphone_core_set_audio_port(core_, -1);
  linphone_core_enable_video_capture(core_, FALSE);
  linphone_core_enable_video_display(core_, FALSE);
  linphone_core_set_user_agent(core_, "qv-testphone", "1");
  // A ringing call is dropped after 600 seconds. Eight calls leave room for both callback legs and
  // other calls.
  linphone_core_set_inc_timeout(core_, 600);
  linphone_core_set_max_calls(core_, 8);
  // Audio is taken from the play file instead of a sound card; ring and ringback are cleared, so
  // no sound file is needed.
  linphone_core_set_use_files(core_, TRUE);
  linphone_core_set_play_file(core_, options_.playFile.c_str());
  linphone_core_set_ring(core_, nullptr);
  linphone_core_set_ringback(core_, nullptr);

  if (linphone_core_start(core_) != 0) return false;
  // Registration happens only when a user was given; "ready" follows either way.
  if (!options_.user.empty()) Register();
  Say("ready");
  return true;
}

void TestPhone::Register() {
  std::string identity = "sip:" + options_.user + "@" + options_.domain + ":" + std::to_string(options_.port);
  std::string server = identity + ";transport=" + options_.transport;
  LinphoneFactory* factory = linphone_factory_get();
  LinphoneAuthInfo* auth = linphone_factory_create_auth_info(factory, options_.user.c_str(), nullptr,
                                                             options_.password.c_str(), nullptr,
                                                             options_.domain.c_str(), nullptr);
  linphone_core_add_auth_info(core_, auth);
  linphone_auth_info_unref(auth);

  LinphoneProxyConfig* config = linphone_core_create_proxy_config(core_);
  LinphoneAddress* address = linphone_factory_create_address(factory, identity.c_str());
  if (!options_.displayName.empty()) linphone_address_set_display_name(address, options_.displayName.c_str());
  linphone_proxy_config_set_identity_address(config, address);
  linphone_address_unref(address);
  linphone_proxy_config_set_server_addr(config, server.c_str());
  linphone_proxy_config_set_expires(config, 3600);
  linphone_proxy_config_enable_register(config, TRUE);
  linphone_core_add_proxy_config(core_, config);
  // This proxy becomes the default, which outgoing invites of a bare number use.
  linphone_core_set_default_proxy_config(core_, config);
  linphone_proxy_config_unref(config);
}

void TestPhone::Iterate() {
  linphone_core_iterate(core_);
  std::vector<LinphoneCall*> ending;
  // Swapping first empties toEnd_, so any call queued while these are ended goes to the next pass
  // instead of disturbing this loop.
  ending.swap(toEnd_);
  for (LinphoneCall* call : ending) {
    LinphoneCallState s = linphone_call_get_state(call);
    // Calls that already finished are only released; either way the reference the bridge held is
    // dropped here.
    if (s != LinphoneCallStateEnd && s != LinphoneCallStateError && s != LinphoneCallStateReleased)
      linphone_call_terminate(call);
    linphone_call_unref(call);
  }
  Clock::time_point now = Clock::now();
  // A deadline fires on the first Iterate at or after it, so its precision depends on how often
  // Iterate is called.
  if (answerPending_ && now >= answerAt_) {
    answerPending_ = false;
    Answer();
  }
  if (hangupPending_ && now >= hangupAt_) {
    hangupPending_ = false;
    HangUpAll();
  }
}

void TestPhone::OnCallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
  PhoneOf(core)->HandleCallState(call, state);
}

void TestPhone::OnDtmf(LinphoneCore* core, LinphoneCall*, int dtmf) {
  // The key arrives as its character code, so '5' prints as "dtmf 5".
  PhoneOf(core)->Say(std::string("dtmf ") + static_cast<char>(dtmf));
}

void TestPhone::OnRegistration(LinphoneCore* core, LinphoneProxyConfig*, LinphoneRegistrationState state,
                               const char*) {
  switch (state) {
    case LinphoneRegistrationOk: PhoneOf(core)->Say("registered"); break;
    case LinphoneRegistrationFailed: PhoneOf(core)->Say("registration failed"); break;
    case LinphoneRegistrationCleared: PhoneOf(core)->Say("registration cleared"); break;
    // Other registration states, such as progress, print nothing.
    default: break;
  }
}

void TestPhone::HandleCallState(LinphoneCall* call, LinphoneCallState state) {
  std::string line = std::string("state ") + StateName(state);
  if (state == LinphoneCallStateIncomingReceived) {
    char* from = linphone_address_as_string(linphone_call_get_remote_address(call));
    line += std::string(" ") + (from ? from : "");
    bctbx_free(from);
  }
  // End and Error lines carry the reason, e.g. "state End reason busy".
  if (state == LinphoneCallStateEnd || state == LinphoneCallStateError)
    line += " reason " + ReasonName(linphone_call_get_reason(call));
  Say(line);
  // The state line is printed before bridge handling, so "bridge NUMBER" always follows the mobile
  // leg's StreamsRunning line.
  FollowBridges(call, state);
  if (state == LinphoneCallStateConnected && options_.autoHangupMs >= 0) {
    // One shared hang-up timer: every Connected call restarts it, and when it fires it ends every
    // call, not just that one.
    hangupPending_ = true;
    hangupAt_ = Clock::now() + std::chrono::milliseconds(options_.autoHangupMs);
  }
  if (state == LinphoneCallStateIncomingReceived) {
    // Auto decline is tried before auto answer, so it wins when both are set.
    if (!options_.autoDecline.empty()) {
      Decline(options_.autoDecline);
    } else if (options_.autoAnswerMs >= 0) {
      answerPending_ = true;
      answerAt_ = Clock::now() + std::chrono::milliseconds(options_.autoAnswerMs);
    }
  }
}

LinphoneCall* TestPhone::RingingCall() const {
  for (const bctbx_list_t* it = linphone_core_get_calls(core_); it; it = it->next) {
    auto* call = static_cast<LinphoneCall*>(it->data);
    LinphoneCallState s = linphone_call_get_state(call);
    // The first call that is ringing or in incoming early media, in the order of the core's list.
    if (s == LinphoneCallStateIncomingReceived || s == LinphoneCallStateIncomingEarlyMedia) return call;
  }
  return nullptr;
}

void TestPhone::Answer() {
  LinphoneCall* call = RingingCall();
  if (!call) {
    Say("error no incoming call");
    return;
  }
  if (linphone_call_accept(call) != 0) Say("error accept refused");
}

void TestPhone::Decline(const std::string& reason) {
  // An empty reason means "declined"; the reason is checked before the call, so a bad word is
  // reported even with nothing ringing.
  auto it = Reasons().find(reason.empty() ? "declined" : reason);
  if (it == Reasons().end()) {
    Say("error unknown reason " + reason);
    return;
  }
  LinphoneCall* call = RingingCall();
  if (!call) {
    Say("error no incoming call");
    return;
  }
  linphone_call_decline(call, it->second);
}

void TestPhone::HangUpAll() {
  linphone_core_terminate_all_calls(core_);
}

void TestPhone::Stats() {
  // Packet counts read 0 when the engine has no RTP statistics; the stats object is released after
  // reading.
  LinphoneCall* call = linphone_core_get_current_call(core_);
  if (!call) {
    Say("stats none");
    return;
  }
  LinphoneCallStats* stats = linphone_call_get_audio_stats(call);
  const rtp_stats_t* rtp = stats ? linphone_call_stats_get_rtp_stats(stats) : nullptr;
  std::ostringstream out;
  out << "stats recv " << (rtp ? rtp->packet_recv : 0) << " sent " << (rtp ? rtp->packet_sent : 0);
  if (stats) linphone_call_stats_unref(stats);
  Say(out.str());
}

void TestPhone::Energy() {
  LinphoneCall* call = linphone_core_get_current_call(core_);
  if (!call) {
    Say("energy none");
    return;
  }
  // The level of what the far end sends, as the engine measures it on the
  // way to the speaker (dB; about -96 for digital silence).
  char text[64];
  std::snprintf(text, sizeof text, "energy %.1f", linphone_call_get_play_volume(call));
  Say(text);
}

void TestPhone::StartCallback(const std::string& mobile, const std::string& called) {
  // Both legs keep their sound while the other rings or talks.
  linphone_core_set_media_resource_mode(core_, LinphoneSharedMediaResources);
  LinphoneCall* leg = linphone_core_invite(core_, mobile.c_str());
  if (!leg) {
    Say("error invite refused");
    return;
  }
  // The bridge takes its own reference to the mobile leg; the called leg is filled in once the
  // mobile answers.
  bridges_.push_back(Bridge{linphone_call_ref(leg), nullptr, called});
}

void TestPhone::FollowBridges(LinphoneCall* call, LinphoneCallState state) {
  const bool over = state == LinphoneCallStateEnd || state == LinphoneCallStateError;
  // Only the first bridge that holds this call is handled. Every path returns right after touching
  // it, because erase invalidates the iterator.
  for (auto it = bridges_.begin(); it != bridges_.end(); ++it) {
    if (it->mobile != call && it->called != call) continue;
    // A StreamsRunning after the called leg exists, for instance after a resume, does not invite
    // again.
    if (state == LinphoneCallStateStreamsRunning && it->mobile == call && !it->called) {
      Say("bridge " + it->calledNumber);
      // Asked for this phone's own number: the mobile is connected to it
      // already (a call to itself would only loop through the server).
      if (it->calledNumber == options_.user) {
        linphone_call_unref(it->mobile);
        bridges_.erase(it);
        return;
      }
      LinphoneCall* leg = linphone_core_invite(core_, it->calledNumber.c_str());
      if (leg) {
        it->called = linphone_call_ref(leg);
      } else {
        Say("error invite refused");
        // The mobile leg's reference moves to toEnd_; Iterate ends that call and releases it.
        toEnd_.push_back(it->mobile);
        bridges_.erase(it);
      }
      return;
    }
    if (!over) return;
    // The other leg is queued for Iterate, outside this notification; the called leg may still be
    // empty if it was never invited.
    LinphoneCall* other = it->mobile == call ? it->called : it->mobile;
    if (other) toEnd_.push_back(other);
    // This drops the bridge's reference to the leg that just ended.
    linphone_call_unref(call);
    bridges_.erase(it);
    return;
  }
}

bool TestPhone::Command(const std::string& text) {
  std::istringstream in(text);
  std::string verb, arg;
  in >> verb;
  // verb is the first word and arg the rest with leading blanks removed: "callback 0612 100" gives
  // arg "0612 100".
  std::getline(in >> std::ws, arg);
  // atoi reads a non-number as 0.
  auto number = [&](int fallback) { return arg.empty() ? fallback : std::atoi(arg.c_str()); };

  if (verb.empty()) return true;
  if (verb == "quit") return false;
  if (verb == "answer") {
    answerPending_ = true;
    // With no delay, the call is answered on the next Iterate; a later answer command moves the
    // deadline.
    answerAt_ = Clock::now() + std::chrono::milliseconds(number(0));
  } else if (verb == "autoanswer") {
    options_.autoAnswerMs = arg == "off" ? -1 : number(0);
    // Auto decline is cleared because it would otherwise take precedence over auto answer.
    options_.autoDecline.clear();
  } else if (verb == "ring") {
    options_.autoAnswerMs = -1;
    options_.autoDecline.clear();
    // A pending hang-up is left running.
    answerPending_ = false;
  } else if (verb == "decline") {
    Decline(arg);
  } else if (verb == "autodecline") {
    // The reason word is only checked when a call arrives and Decline looks it up. Turning auto
    // decline on turns auto answer off.
    options_.autoDecline = arg == "off" ? "" : (arg.empty() ? "declined" : arg);
    if (!options_.autoDecline.empty()) options_.autoAnswerMs = -1;
  } else if (verb == "call") {
    if (!linphone_core_invite(core_, arg.c_str())) Say("error invite refused");
  } else if (verb == "callback") {
    std::istringstream legs(arg);
    std::string mobile, called;
    // Words after the second one are ignored.
    legs >> mobile >> called;
    if (mobile.empty() || called.empty()) Say("error callback needs MOBILE CALLED");
    else StartCallback(mobile, called);
  } else if (verb == "hangup") {
    hangupPending_ = true;
    // "hangup 1.5" gives 1500 ms; no argument gives 0, so every call ends on the next Iterate. A
    // new hangup replaces any earlier deadline.
    hangupAt_ = Clock::now() + std::chrono::milliseconds(static_cast<int>(std::atof(arg.c_str()) * 1000));
  } else if (verb == "play") {
    options_.playFile = arg;
    linphone_core_set_play_file(core_, arg.c_str());
  } else if (verb == "hold" || verb == "resume") {
    LinphoneCall* target = nullptr;
    for (const bctbx_list_t* it = linphone_core_get_calls(core_); it; it = it->next) {
      auto* call = static_cast<LinphoneCall*>(it->data);
      LinphoneCallState s = linphone_call_get_state(call);
      // The loop does not stop at a match, so the last matching call in the list is the one used.
      if (verb == "hold" ? s == LinphoneCallStateStreamsRunning : s == LinphoneCallStatePaused) target = call;
    }
    // With no matching call, rc stays -1 and the refusal is reported.
    int rc = target ? (verb == "hold" ? linphone_call_pause(target) : linphone_call_resume(target)) : -1;
    if (rc != 0) Say("error " + verb + " refused");
  } else if (verb == "stats") {
    Stats();
  } else if (verb == "energy") {
    Energy();
  } else if (verb == "calls") {
    Say("calls " + std::to_string(linphone_core_get_calls_nb(core_)));
  } else {
    Say("error unknown command " + verb);
  }
  return true;
}

void TestPhone::Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Each line is flushed at once, so a program reading the pipe sees events as they happen.
  std::fflush(stdout);
}
