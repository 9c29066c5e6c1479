// The game's identifiers at the two ad networks, from the build's settings
// (platform/build_settings.h). The primary network's rewarded-video ad unit differs between
// the store variants (src/ads/store_variant.h); an empty game identifier turns the second
// network off.
#pragma once

#include "platform/build_settings.h"

namespace ads {
inline constexpr const char* kRewardedAdUnit = BATTLE_REWARDED_AD_UNIT;
inline constexpr const char* kRewardedAdUnitAmazon = BATTLE_REWARDED_AD_UNIT_AMAZON;
inline constexpr const char* kVideoGameId = BATTLE_VIDEO_GAME_ID;
// The second network's placement for rewarded videos.
inline constexpr const char* kRewardedPlacement = "rewardedVideo";
}  // namespace ads
