// User: one leaderboard entry (name, score, identifier, store platform) and its JSON form, the
// text written under "users" / guid in the leaderboard's database.
#pragma once

#include <cstdint>
#include <string>

class User {
public:
    // Members in the order of the JSON form.
    std::string username;
    std::int64_t score = 0;
    std::string guid;
    std::string platform;

    // Only the platform is set.
    User();
    // The platform first, then the name, the score (widened) and the identifier.
    User(std::string username, std::string guid, std::int32_t score);

    // "Google" for the general store, "Amazon" for the Amazon store (the build's variant).
    void SetPlatform();
    // One JSON object of exactly the four members in order, no whitespace, texts escaped
    // (bytes that are not UTF-8 become U+FFFD, so any typed name can be written).
    std::string ToJson() const;
};
