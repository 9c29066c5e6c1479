// User's platform by the store variant and its JSON form (nlohmann's ordered object keeps the
// members in declaration order).
#include "leaderboard/user.h"

#include <nlohmann/json.hpp>

#include "ads/store_variant.h"

User::User() { SetPlatform(); }

User::User(std::string username_, std::string guid_, std::int32_t score_) {
    SetPlatform();
    username = std::move(username_);
    score = score_;
    guid = std::move(guid_);
}

void User::SetPlatform() { platform = kIsAmazon ? "Amazon" : "Google"; }

std::string User::ToJson() const {
    nlohmann::ordered_json j;
    j["username"] = username;
    j["score"] = score;
    j["guid"] = guid;
    j["platform"] = platform;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
