// Whether the SIP server answers at all. A registration says nothing about
// that for up to an hour (its expiry), and a REGISTER or INVITE to a server
// that is gone waits some 32 s for its transaction to time out. So a thread
// asks the server every two seconds with an OPTIONS request of its own and
// takes any answer as a sign of life; a refusal (the port is closed) or two
// silences in a row mark it unreachable. When it answers again after that,
// the account registers again at once (a restarted server has forgotten
// every contact).
#pragma once

namespace qv {

enum class ServerReach { kUnknown, kReachable, kUnreachable };

// Started and stopped with the engine. The stop returns at once, whatever
// the probe is waiting for.
void StartServerProbe();
void StopServerProbe();

ServerReach SipServerReach();

}  // namespace qv
