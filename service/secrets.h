// How the service keeps secrets: account passwords as salted hashes, and the
// SIP server's digests (HA1) that its authentication needs.
#pragma once

#include <string>
#include <string_view>

namespace qv::service {

// "sha256$" + 32 hex digits of random salt + "$" + the SHA-256 of salt and
// password in hex. One round on purpose: the SIP digest (HA1, an MD5 of
// user, realm and password) lies in the same file and the SIP protocol needs
// it as it is, so a slow hash here would not slow down anyone holding the
// file, only every login.
std::string HashPassword(std::string_view plain);

// Whether `plain` is the password behind `stored`; an empty or malformed
// stored value matches nothing. Compares in constant time.
bool PasswordMatches(std::string_view stored, std::string_view plain);

// The SIP server's digests of a subscriber: MD5("user:realm:password") and
// MD5("user@realm:realm:password").
std::string SipHa1(std::string_view user, std::string_view realm, std::string_view plain);
std::string SipHa1b(std::string_view user, std::string_view realm, std::string_view plain);

}  // namespace qv::service
