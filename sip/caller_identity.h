// Who is calling, as far as an incoming call's SIP address tells: the
// number from the address's URI (never from the text around it) and the
// display name, each cleaned once so that nothing a caller chooses can pose
// as another number, reach the call log as record syntax or steer the text
// direction of the window.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct CallerIdentity {
  // The caller's number: the digits of a telephone number ("+" first when
  // given, visual separators dropped), or, for a user part that is no
  // telephone number, that user part as readable text. Empty when the
  // address has none.
  std::u16string number;
  // The display name the caller sent, without control or direction
  // characters; empty when none.
  std::u16string name;
};

// The longest number and name kept; longer ones are cut (a telephone
// number has at most 15 digits, a name on a call line shows some 20
// characters).
inline constexpr size_t kMaxCallerNumber = 32;
inline constexpr size_t kMaxCallerName = 64;

// `uri` is the address's URI alone, as the engine writes it (escaped, no
// display name): "sip:13800000001@host;params", "tel:+86-138-0000-0001".
// `displayName` is the engine's unquoted display name (UTF-8), or "".
CallerIdentity CallerIdentityOf(std::string_view uri, std::string_view displayName);

}  // namespace qv
