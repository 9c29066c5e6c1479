// Salted SHA-256 through OpenSSL's EVP interface; the salt comes from getrandom(2).
#include "leaderboard_server/secret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace leaderboard_server {

namespace {

// Turns a write secret into a storable owner record and later checks a secret against it.
// `MakeOwner` draws a fresh salt and `Matches` repeats the hash with the stored one; both go
// through `Hash`, so they must feed it the same form of salt.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0xf];
    }
    return s;
}

std::string Hash(const std::string& salt, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // A failed step, or a null context, skips the rest; the context is freed before the throw.
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
              EVP_DigestUpdate(ctx, secret.data(), secret.size()) == 1 && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) throw StoreError("SHA-256 failed");
    return Hex(digest, len);
}

}  // namespace

Owner MakeOwner(const std::string& secret) {
    unsigned char salt[16];
    size_t got = 0;
    // `getrandom` may be interrupted by a signal or return fewer bytes than asked, so the loop
    // continues from `got`.
    while (got < sizeof salt) {
        ssize_t n = getrandom(salt + got, sizeof salt - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StoreError("no random bytes from the operating system");
        got += static_cast<size_t>(n);
    }
    Owner o;
    o.salt = Hex(salt, sizeof salt);
    // The salt is hashed as its 32 hex characters, not its 16 raw bytes; changing that would
    // invalidate every stored hash.
    o.hash = Hash(o.salt, secret);
    return o;
}

bool Matches(const Owner& owner, const std::string& secret) {
    const std::string h = Hash(owner.salt, secret);
    // Sizes are compared first because `CRYPTO_memcmp` reads `h.size()` bytes from both sides.
    return h.size() == owner.hash.size() && CRYPTO_memcmp(h.data(), owner.hash.data(), h.size()) == 0;
}

}  // namespace leaderboard_server
