// The installation's write secret: 256 random bits from the OS in "/leaderboard.key" of the data
// folder, which lets the server keep an entry to the player who created it. Shared by every
// platform's remote connection; the secret is never logged or shown.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <random>
#include <sstream>

#include "platform/core/log.h"
#include "platform/services/database_store.h"
#include "platform/storage/data_folder.h"

namespace platform::db {

using platform::Log;

namespace {

// When the key was last renewed (seconds since 1970, in text), and how often it may be.
constexpr const char* kRenewedFile = "/leaderboard.renewed";
constexpr std::int64_t kRenewalInterval = 24 * 60 * 60;

// 64 hexadecimal digits; the file may carry whitespace around them (an editor's newline).
bool IsHexSecret(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string Trimmed(const std::vector<std::uint8_t>& bytes) {
    std::string s(bytes.begin(), bytes.end());
    const char* space = " \t\r\n\v\f";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// 256 random bits from the OS as hexadecimal, written to the key file (never in the saved
// game, never logged or shown). Empty with `error` set when it cannot be kept.
std::string CreateSecret(DataFolder& folder, std::string& error) {
    std::random_device os;
    std::ostringstream hex;
    for (int i = 0; i < 8; ++i) hex << std::hex << std::setw(8) << std::setfill('0') << static_cast<std::uint32_t>(os());
    std::string s = hex.str();
    std::string why;
    if (!folder.Write(kSecretFile, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, &why)) {
        error = "cannot keep the write secret: " + why;
        return "";
    }
    return s;
}

// Renames the key file out of the way; false with `error` set when it stays where it is.
bool KeepAside(DataFolder& folder, const std::string& reason, std::string& error) {
    std::string moveError;
    if (auto aside = folder.MoveAside(kSecretFile, &moveError)) {
        Log::Warning("The leaderboard's key file " + folder.PathOf(kSecretFile) + " " + reason + "; kept it as " +
                     *aside + " and made a new one");
        return true;
    }
    error = "the key file " + folder.PathOf(kSecretFile) + " " + reason + " and cannot be kept aside (" + moveError +
            "); it is not written over";
    return false;
}

}  // namespace

std::string LoadOrCreateSecret(const std::string& folderPath, std::string& error) {
    DataFolder folder(folderPath);
    if (folder.Exists(kSecretFile)) {
        std::string why;
        if (auto bytes = folder.Read(kSecretFile, &why)) {
            std::string s = Trimmed(*bytes);
            if (IsHexSecret(s)) {
                ::chmod(folder.PathOf(kSecretFile).c_str(), 0600);  // kept by an older build as readable by others
                return s;
            }
            why = "does not hold a secret";
        } else {
            why = "cannot be read (" + why + ")";
        }
        if (!KeepAside(folder, why, error)) return "";
    }
    return CreateSecret(folder, error);
}


std::string RenewSecret(const std::string& folderPath, std::string& error) {
    DataFolder folder(folderPath);
    // At most one renewal a day: a server that keeps refusing the new key (or one that only
    // pretends to be the board) must not set a key aside after every battle.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (folder.Exists(kRenewedFile)) {
        if (auto bytes = folder.Read(kRenewedFile)) {
            const std::string text = Trimmed(*bytes);
            char* end = nullptr;
            const long long at = std::strtoll(text.c_str(), &end, 10);
            if (!text.empty() && end && *end == '\0' && now - at < kRenewalInterval && at - now < kRenewalInterval) {
                error = "the leaderboard's key was renewed less than a day ago; the write is not retried under a new identity";
                return "";
            }
        }
    }
    // Noted first: a renewal whose time cannot be kept is not made.
    const std::string stamp = std::to_string(now);
    std::string why;
    if (!folder.Write(kRenewedFile, {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()}, &why)) {
        error = "cannot note the renewal of the leaderboard's key: " + why;
        return "";
    }
    if (folder.Exists(kSecretFile) && !KeepAside(folder, "is refused by the server", error)) return "";
    return CreateSecret(folder, error);
}

}  // namespace platform::db
