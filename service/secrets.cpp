#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "web/md5.h"

namespace qv::service {
namespace {

constexpr std::string_view kScheme = "sha256$";
constexpr size_t kSaltBytes = 16;

std::string Hex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The digest is looked up once: an implicit lookup by EVP_sha256() on
// every call goes through the library's shared tables and their lock, which
// every worker checking a password would queue on.
const EVP_MD* Sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string Digest(std::string_view salt, std::string_view plain) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // One context per thread, reset by each EVP_DigestInit_ex.
  thread_local std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  bool ok = ctx && Sha256() && EVP_DigestInit_ex(ctx.get(), Sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) == 1 &&
            EVP_DigestUpdate(ctx.get(), plain.data(), plain.size()) == 1 &&
            EVP_DigestFinal_ex(ctx.get(), out, &size) == 1;
  if (!ok) throw std::runtime_error("SHA-256 unavailable");
  return Hex(out, size);
}

}  // namespace

std::string HashPassword(std::string_view plain) {
  unsigned char salt[kSaltBytes];
  // Without randomness there is no salt worth the name: refuse to store.
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random salt");
  std::string saltHex = Hex(salt, sizeof salt);
  return std::string(kScheme) + saltHex + "$" + Digest(saltHex, plain);
}

bool PasswordMatches(std::string_view stored, std::string_view plain) {
  if (stored.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = stored.substr(kScheme.size());
  size_t dollar = rest.find('$');
  if (dollar != kSaltBytes * 2) return false;
  std::string_view salt = rest.substr(0, dollar);
  std::string_view expected = rest.substr(dollar + 1);
  std::string actual = Digest(salt, plain);
  return expected.size() == actual.size() && CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

std::string SipHa1(std::string_view user, std::string_view realm, std::string_view plain) {
  return Md5::HexOf(std::string(user) + ":" + std::string(realm) + ":" + std::string(plain));
}

std::string SipHa1b(std::string_view user, std::string_view realm, std::string_view plain) {
  std::string r(realm);
  return Md5::HexOf(std::string(user) + "@" + r + ":" + r + ":" + std::string(plain));
}

}  // namespace qv::service
