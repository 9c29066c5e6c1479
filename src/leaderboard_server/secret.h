// Write secrets: the server keeps only a salted SHA-256 of each entry's secret (OpenSSL), with
// a salt from the operating system's random source.
#pragma once

#include <string>

#include "leaderboard_server/store.h"

namespace leaderboard_server {

// A new owner record for `secret`: 16 random bytes of salt and the hash of salt and secret.
Owner MakeOwner(const std::string& secret);
// Whether `secret` is the one `owner` was made from (compared in constant time).
bool Matches(const Owner& owner, const std::string& secret);

}  // namespace leaderboard_server
