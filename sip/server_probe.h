// Whether the SIP server answers at all, and whether the phone is still
// connected to it. A registration says nothing about either for up to its
// expiry, and a REGISTER or INVITE to a server that is gone waits some 32 s
// for its transaction to time out. So a thread looks at the phone's
// connection to the server every two seconds, and asks the server with an
// OPTIONS request of its own every two seconds while it is thought away
// (once a minute while all is well); any answer is a sign of life, a
// refusal (the port is closed) or two silences in a row mark it
// unreachable. When the server closes the connection, or answers again
// after an absence, the account registers again at once (a restarted
// server has forgotten every contact).
#pragma once

namespace qv {

enum class ServerReach { kUnknown, kReachable, kUnreachable };

// Started and stopped with the engine. The stop returns at once, whatever
// the probe is waiting for.
void StartServerProbe();
void StopServerProbe();

ServerReach SipServerReach();

}  // namespace qv
