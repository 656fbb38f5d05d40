// The kind of subscriber the service reports for a number: a trial
// subscriber calls by callback only, a regular one over SIP.
#pragma once

#include <string>
#include <string_view>

enum class SubscriberKind { kUnknown, kTrial, kRegular };

// The kind of the "type" field of the service's reply ("0" trial, "1"
// regular; anything else unknown).
SubscriberKind SubscriberKindOf(std::u16string_view type);

// "<number>体验用户" / "<number>正式用户"; empty for an unknown kind (the
// label then stays as it is).
std::u16string UserKindText(std::u16string_view phone, SubscriberKind kind);
